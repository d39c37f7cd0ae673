@OpenGL2.Vertex
#version 120

uniform mat4 projectioncameramatrix;
uniform mat4 entitymatrix;
uniform vec4 Color;
uniform vec4 materialcolordiffuse;

attribute vec3 vertex_position;
attribute vec4 vertex_color;

varying vec4 ex_color;

void main()
{
	mat4 m = entitymatrix;
	vec4 instancecolor = vec4(m[0][3], m[1][3], m[2][3], m[3][3]);
	m[0][3] = 0.0;
	m[1][3] = 0.0;
	m[2][3] = 0.0;
	m[3][3] = 1.0;
	vec4 world = m * vec4(vertex_position, 1.0);
	gl_Position = projectioncameramatrix * world;
	// Eye space for the world-bound clip planes of orthographic views.
	gl_ClipVertex = gl_ModelViewMatrix * world;
	ex_color = Color * materialcolordiffuse * clamp(instancecolor, 0.0, 1.0) * vec4(1.0 - vertex_color.rgb, vertex_color.a);
}

@OpenGL2.Fragment
#version 120

varying vec4 ex_color;

void main()
{
	gl_FragColor = ex_color;
}
