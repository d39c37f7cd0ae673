@OpenGL2.Vertex
#version 120

// The instance colour travels in the w components of the entity matrix rows.
uniform mat4 projectioncameramatrix;
uniform mat4 entitymatrix;
uniform mat4 camerainversematrix;
uniform vec4 materialcolordiffuse;

attribute vec3 vertex_position;
attribute vec3 vertex_normal;
attribute vec2 vertex_texcoords0;
attribute vec4 vertex_color;

// Position and normal in camera space, where the lights arrive.
varying vec3 ex_position;
varying vec3 ex_normal;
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
	vec4 world = m * vec4(vertex_position, 1.0);
	gl_Position = projectioncameramatrix * world;
	ex_position = (camerainversematrix * world).xyz;
	// Normals go by the inverse transpose, so that under an uneven scale or a shear they stay
	// square to the surface. The rows are scaled to their largest entry first, so that very small
	// or very large entities keep the products in range; a mirror turns the result back.
	vec3 a = max(max(abs(m[0].xyz), abs(m[1].xyz)), abs(m[2].xyz));
	float largest = max(max(max(a.x, a.y), a.z), 1e-30);
	vec3 i = m[0].xyz / largest;
	vec3 j = m[1].xyz / largest;
	vec3 k = m[2].xyz / largest;
	vec3 ni = cross(j, k);
	vec3 normal = vertex_normal.x * ni + vertex_normal.y * cross(k, i) + vertex_normal.z * cross(i, j);
	if (dot(i, ni) < 0.0) normal = -normal;
	ex_normal = (camerainversematrix * vec4(normal, 0.0)).xyz;
	ex_texcoords0 = vertex_texcoords0;
	// Vertex colours are stored inverted; a missing colour array reads as (0,0,0,1), white.
	// Intensity may take the colour past 1; a selected entity's alpha is lowered by 10.
	instancecolor = vec4(max(instancecolor.rgb, 0.0), clamp(instancecolor.a, 0.0, 1.0));
	ex_color = materialcolordiffuse * instancecolor * vec4(1.0 - vertex_color.rgb, vertex_color.a);
}

@OpenGL2.Fragment
#version 120

// The engine compiles a variant for the number of lights a draw really has; all four otherwise.
#ifndef LIGHTS
#define LIGHTS 4
#endif

uniform sampler2D texture0;
uniform vec4 lighting_ambient;
uniform float lightrange[4];
uniform vec2 lightingconeanglescos[4];
uniform vec3 lightdirection[4];
uniform vec4 lightposition[4];
uniform vec4 lightcolor[4];
uniform mat4 cameramatrix;

varying vec3 ex_position;
varying vec3 ex_normal;
varying vec2 ex_texcoords0;
varying vec4 ex_color;

void main()
{
	// Lighting is worked out in world units: camera space shrinks, grows or stretches with the
	// camera's scale, and the lights' ranges and cones are in world units.
	mat3 toworld = mat3(cameramatrix);
	vec3 normal = normalize(toworld * ex_normal);
	vec3 light = lighting_ambient.rgb;
	for (int n = 0; n < LIGHTS; n++)
	{
		vec3 towards;
		float strength = 1.0;
		if (lightposition[n].w == 0.0)
		{
			// Directional: the light shines along its forward axis.
			towards = -normalize(toworld * lightdirection[n]);
		}
		else
		{
			vec3 offset = toworld * (lightposition[n].xyz - ex_position);
			float distance = length(offset);
			towards = offset / max(distance, 0.0001);
			strength = clamp(1.0 - distance / max(lightrange[n], 0.0001), 0.0, 1.0);
			// A point light sends the cosines of (0, 90); any other pair is a spot light's cone,
			// whose wider angle bounds the light whichever was given first. Equal angles make a
			// hard edge (smoothstep is undefined there).
			vec2 cone = lightingconeanglescos[n];
			if (cone.x != 1.0 || abs(cone.y) > 0.00001)
			{
				float along = dot(-towards, normalize(toworld * lightdirection[n]));
				float outer = min(cone.x, cone.y);
				float inner = max(cone.x, cone.y);
				strength *= inner > outer ? smoothstep(outer, inner, along) : step(outer, along);
			}
		}
		light += lightcolor[n].rgb * strength * max(dot(normal, towards), 0.0);
	}
	vec4 color = ex_color * texture2D(texture0, ex_texcoords0);
	gl_FragColor = vec4(color.rgb * light, color.a);
}
