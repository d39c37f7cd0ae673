@OpenGL2.Vertex
#version 120

// A textured rectangle in pixels of the current render target; see DrawPrimitive.shader.
// The pixel-centre offset is left out: corners on pixel edges put every pixel centre on a
// texel centre, so that images keep their texels whatever the filter.
uniform mat4 projectionmatrix;
uniform mat4 drawmatrix;
uniform vec2 position[4];
uniform vec2 texcoords[4];

attribute vec3 vertex_position;

varying vec2 ex_texcoords;

void main()
{
	int i = int(vertex_position.x);
	gl_Position = projectionmatrix * (drawmatrix * vec4(position[i], 0.0, 1.0));
	ex_texcoords = texcoords[i];
}

@OpenGL2.Fragment
#version 120

uniform sampler2D texture0;
uniform vec4 drawcolor;

varying vec2 ex_texcoords;

void main()
{
	gl_FragColor = texture2D(texture0, ex_texcoords) * drawcolor;
}
