@OpenGL2.Vertex
#version 120

// Flat shading by the normal's facing, so solid shapes read without lights.
uniform mat4 projectioncameramatrix;
uniform mat4 entitymatrix;
uniform vec4 materialcolordiffuse;

attribute vec3 vertex_position;
attribute vec3 vertex_normal;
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
	gl_Position = projectioncameramatrix * (m * vec4(vertex_position, 1.0));
	vec3 normal = mat3(m) * vertex_normal;
	float shade = 1.0;
	if (dot(normal, normal) > 0.0) shade = 0.6 + 0.4 * abs(normalize(normal).y);
	vec4 color = materialcolordiffuse * clamp(instancecolor, 0.0, 1.0) * vec4(1.0 - vertex_color.rgb, vertex_color.a);
	ex_color = vec4(color.rgb * shade, color.a);
}

@OpenGL2.Fragment
#version 120

varying vec4 ex_color;

void main()
{
	gl_FragColor = ex_color;
}
