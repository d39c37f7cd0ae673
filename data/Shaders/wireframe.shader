@OpenGL2.Vertex
#version 120

// One flat colour: the material's draw mode decides whether lines or faces come out.
uniform mat4 projectioncameramatrix;
uniform mat4 entitymatrix;
uniform vec4 materialcolordiffuse;

attribute vec3 vertex_position;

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
	ex_color = vec4((materialcolordiffuse * clamp(instancecolor, 0.0, 1.0)).rgb, 1.0);
}

@OpenGL2.Fragment
#version 120

varying vec4 ex_color;

void main()
{
	gl_FragColor = ex_color;
}
