@OpenGL2.Vertex
#version 120

// Rectangles, lines and points in pixels of the current render target. The vertex's x is the
// index of its corner; the corners themselves come as uniforms.
uniform mat4 projectionmatrix;
uniform mat4 drawmatrix;
uniform vec2 position[4];
// Shifts corners onto pixel centres; applied after the 2D transform, in target pixels. The
// shift stops a hair short of the centres, so that an edge or line end through a centre falls
// on the same side whatever the rasteriser's tie rule and the target's row order: filled
// rectangles cover exactly their pixels, and lines light their first pixel and not their last.
uniform vec2 offset;

attribute vec3 vertex_position;

void main()
{
	vec4 corner = drawmatrix * vec4(position[int(vertex_position.x)], 0.0, 1.0);
	vec2 shift = offset * 0.99;
	// A line (two distinct corners, shifted) has its ends rounded to the pixel grid first: off
	// the grid an end falls where the rasteriser lights the first pixel or the last depending on
	// which way the line runs, and an outline lost one corner and drew another twice.
	bool line = position[2] == vec2(0.0) && position[3] == vec2(0.0) && position[1] != position[0];
	if (line && offset != vec2(0.0)) corner.xy = floor(corner.xy + shift);
	gl_Position = projectionmatrix * (corner + vec4(shift, 0.0, 0.0));
}

@OpenGL2.Fragment
#version 120

uniform vec4 drawcolor;

void main()
{
	gl_FragColor = drawcolor;
}
