@OpenGL2.Vertex
#version 120

// Particle quads are written in world space; the entity matrix is the identity and carries
// the instance colour in the w components of its rows.
uniform mat4 projectioncameramatrix;
uniform mat4 entitymatrix;
uniform vec4 materialcolordiffuse;

attribute vec3 vertex_position;
attribute vec2 vertex_texcoords0;
attribute vec4 vertex_color;

varying vec2 ex_texcoords0;
varying vec4 ex_color;

void main()
{
	mat4 m = entitymatrix;
	vec4 instancecolor = vec4(m[0][3], m[1][3], m[2][3], m[3][3]);
	m[0][3] = 0.0;
	m[1][3] = 0.0;
	m[2][3] = 0.0;
	m[3][3] = 1.0;
	gl_Position = projectioncameramatrix * (m * vec4(vertex_position, 1.0));
	ex_texcoords0 = vertex_texcoords0;
	// Vertex colours are stored inverted; each particle's alpha rides in the colour.
	ex_color = materialcolordiffuse * clamp(instancecolor, 0.0, 1.0) * vec4(1.0 - vertex_color.rgb, vertex_color.a);
}

@OpenGL2.Fragment
#version 120

uniform sampler2D texture0;

varying vec2 ex_texcoords0;
varying vec4 ex_color;

void main()
{
	gl_FragColor = texture2D(texture0, ex_texcoords0) * ex_color;
}
