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
	// The inverse transpose (up to scale), so that unevenly scaled shapes shade by their faces.
	vec3 a = max(max(abs(m[0].xyz), abs(m[1].xyz)), abs(m[2].xyz));
	float largest = max(max(max(a.x, a.y), a.z), 1e-30);
	vec3 i = m[0].xyz / largest;
	vec3 j = m[1].xyz / largest;
	vec3 k = m[2].xyz / largest;
	vec3 normal = vertex_normal.x * cross(j, k) + vertex_normal.y * cross(k, i) + vertex_normal.z * cross(i, j);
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
