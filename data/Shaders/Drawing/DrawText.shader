@OpenGL2.Vertex
#version 120

// One glyph of the font atlas; corners are relative to the text origin in drawmatrix.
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

// Glyph texels are white with the coverage in alpha; texels outside the glyphs are all zero.
// Filtering mixes those in at glyph edges off the pixel grid, so the colour is the drawing
// colour's alone, lest the edges darken.
uniform sampler2D texture0;
uniform vec4 drawcolor;

varying vec2 ex_texcoords;

void main()
{
	gl_FragColor = vec4(drawcolor.rgb, drawcolor.a * texture2D(texture0, ex_texcoords).a);
}
