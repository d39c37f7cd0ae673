#pragma once

// Hand-written glue of the stream's integer writes: a script number is taken to its low bits
// before it reaches the engine's narrow parameter.

namespace engine {

class Stream;

namespace streamglue {

// The number truncated toward zero, then its low 8, 16 or 32 bits: the C++ conversion of a
// number beyond the int range is undefined, and wrote 00 00 00 80 for a value ReadUInt gave.
void WriteUChar(Stream* self, double value);
void WriteInt(Stream* self, double value);
void WriteUShort(Stream* self, double value);

}  // namespace streamglue
}  // namespace engine
