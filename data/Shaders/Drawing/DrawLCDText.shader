@OpenGL2.Vertex
#version 120

// One glyph of a sub-pixel font atlas; see DrawText.shader.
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

// Atlas texels hold 1 minus the coverage of each sub-pixel. Blending has one factor per
// fragment here, so the three coverages are averaged into alpha. Texels outside the glyphs are
// all zero, alpha too, and are sampled at glyph edges off the pixel grid: measured against the
// texel's alpha rather than 1, they and any blend with them carry only the glyph's coverage.
uniform sampler2D texture0;
uniform vec4 drawcolor;

varying vec2 ex_texcoords;

void main()
{
	vec4 texel = texture2D(texture0, ex_texcoords);
	vec3 coverage = max(vec3(texel.a) - texel.rgb, 0.0);
	float alpha = (coverage.r + coverage.g + coverage.b) / 3.0;
	gl_FragColor = vec4(drawcolor.rgb, drawcolor.a * alpha);
}
