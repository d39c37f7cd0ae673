@OpenGL2.Vertex
#version 120

// Shows the positive-z face of a cube map as it is stored, top row at the top. Corners stay on
// pixel edges, as in DrawImage.shader.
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

uniform samplerCube texture0;
uniform vec4 drawcolor;

varying vec2 ex_texcoords;

void main()
{
	// Settles pixel centres on boundaries between texels on one side, see DrawImage.shader; held
	// inside the face, lest the far edge turn the direction onto the next face.
	vec2 hair = fwidth(ex_texcoords) * 0.001;
	vec2 uv = clamp(ex_texcoords + hair, vec2(0.0), vec2(1.0) - hair);
	vec3 direction = vec3(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 1.0);
	gl_FragColor = textureCube(texture0, direction) * drawcolor;
}
