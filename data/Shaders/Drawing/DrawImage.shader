@OpenGL2.Vertex
#version 120

// A textured rectangle in pixels of the current render target; see DrawPrimitive.shader.
// The pixel-centre offset is left out: corners on pixel edges put every pixel centre on a
// texel centre, so that images keep their texels whatever the filter. Off the grid a pixel centre
// can fall on an edge, where the coordinate reaches the far edge of a repeating texture and
// wraps; it is held inside the coordinates the corners give.
uniform mat4 projectionmatrix;
uniform mat4 drawmatrix;
uniform vec2 position[4];
uniform vec2 texcoords[4];

attribute vec3 vertex_position;

varying vec2 ex_texcoords;
varying vec2 ex_low;
varying vec2 ex_high;

void main()
{
	ex_low = min(min(texcoords[0], texcoords[1]), min(texcoords[2], texcoords[3]));
	ex_high = max(max(texcoords[0], texcoords[1]), max(texcoords[2], texcoords[3]));
	int i = int(vertex_position.x);
	gl_Position = projectionmatrix * (drawmatrix * vec4(position[i], 0.0, 1.0));
	ex_texcoords = texcoords[i];
}

@OpenGL2.Fragment
#version 120

uniform sampler2D texture0;
uniform vec4 drawcolor;

varying vec2 ex_texcoords;
varying vec2 ex_low;
varying vec2 ex_high;

void main()
{
	// A stretch can put pixel centres on boundaries between texels, where rounding in the
	// interpolation picks either side pixel by pixel; a thousandth of a pixel on settles them all
	// on one. The high edge is kept as far off, being the low edge again when the texture repeats.
	vec2 hair = fwidth(ex_texcoords) * 0.001;
	vec2 uv = clamp(ex_texcoords + hair, ex_low, ex_high - hair);
	gl_FragColor = texture2D(texture0, uv) * drawcolor;
}
