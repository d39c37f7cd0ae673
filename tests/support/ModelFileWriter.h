/*
 * Builds model files as trees of chunks held in memory, then writes them in one pass. Each static
 * builder returns a Chunk whose data is filled through Data, which appends the raw bytes of each
 * value. Write turns a tree into bytes depth first, and Save puts those bytes in a file.
 */
#pragma once

// Writes model files chunk by chunk, so that tests and benchmarks make their fixtures in code.
// Header-only and free of engine types: the benchmarks use it too.

#include <array>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace engine::test {

class ModelFileWriter {
public:
    using Matrix = std::array<float, 16>;

    // A chunk: its kind, its data bytes and its children.
    struct Chunk {
        int id = 0;
        std::string data;
        std::vector<Chunk> children;
    };

    // Little-endian data of a chunk.
    class Data {
    public:
        // Int and Float copy the four bytes of the value as it lies in memory, with no conversion.
        Data& Int(int value) { return Raw(&value, 4); }
        Data& Float(float value) { return Raw(&value, 4); }
        Data& Floats(const float* values, int count) { return Raw(values, count * 4); }
        Data& Line(const std::string& text) {
            bytes += text;
            bytes += '\n';
            return *this;
        }
        Data& Raw(const void* data, size_t size) {
            bytes.append(static_cast<const char*>(data), size);
            return *this;
        }
        std::string bytes;
    };

    static constexpr Matrix Identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // Puts x, y and z into elements 12, 13 and 14 of an identity matrix and leaves the rest alone.
    static Matrix Translation(float x, float y, float z) {
        Matrix m = Identity;
        m[12] = x;
        m[13] = y;
        m[14] = z;
        return m;
    }

    static Chunk Make(int id, std::string data, std::vector<Chunk> children = {}) {
        return Chunk{id, std::move(data), std::move(children)};
    }

    // Chunk id 1 carries only the version number as its data; the rest of the file hangs below it
    // as children.
    static Chunk Header(std::vector<Chunk> children, int version = 1) {
        return Make(1, Data().Int(version).bytes, std::move(children));
    }

    static Chunk Node(const Matrix& m, std::vector<Chunk> children = {}) {
        return Make(2, Data().Floats(m.data(), 16).bytes, std::move(children));
    }

    static Chunk BoneNode(const Matrix& m, int index, std::vector<Chunk> children = {}) {
        return Make(4, Data().Floats(m.data(), 16).Int(index).bytes, std::move(children));
    }

    static Chunk Surface(std::vector<Chunk> children) { return Make(10, "", std::move(children)); }

    // A vertex array block as the file declares it: kind, data type, components, count.
    static Chunk Vertices(int kind, int type, int components, int count, const void* data, size_t size) {
        // The data starts with count, kind, type and components, an order unlike that of the
        // parameters, then the raw array bytes.
        return Make(5, Data().Int(count).Int(kind).Int(type).Int(components).Raw(data, size).bytes);
    }

    static Chunk Floats(int kind, int components, const std::vector<float>& values) {
        // Count is in vertices, not floats: nine values with three components give a count of 3.
        const int count = static_cast<int>(values.size()) / components;
        return Vertices(kind, 8, components, count, values.data(), values.size() * 4);
    }

    static Chunk Bytes(int kind, const std::vector<unsigned char>& values) {
        // Four bytes per vertex, so eight bytes make a count of 2.
        return Vertices(kind, 2, 4, static_cast<int>(values.size()) / 4, values.data(), values.size());
    }

    static Chunk Indices16(const std::vector<unsigned short>& indices) {
        // Index count, a zero, then code 4 with two-byte indices; Indices32 writes code 7 with
        // four-byte ones.
        return Make(6, Data().Int(static_cast<int>(indices.size())).Int(0).Int(4)
                           .Raw(indices.data(), indices.size() * 2).bytes);
    }

    static Chunk Indices32(const std::vector<int>& indices) {
        return Make(6, Data().Int(static_cast<int>(indices.size())).Int(0).Int(7)
                           .Raw(indices.data(), indices.size() * 4).bytes);
    }

    static Chunk Properties(const std::vector<std::pair<std::string, std::string>>& pairs) {
        Data data;
        data.Int(static_cast<int>(pairs.size()));
        // After the pair count, each key and each value is written as a line ending in a newline.
        for (const auto& [key, value] : pairs) data.Line(key).Line(value);
        return Make(7, data.bytes);
    }

    static Chunk Animation(const std::vector<Matrix>& keys) {
        Data data;
        data.Int(static_cast<int>(keys.size()));
        for (const Matrix& key : keys) data.Floats(key.data(), 16);
        return Make(8, data.bytes);
    }

    // The chunk and its subtree in file layout.
    static std::string Write(const Chunk& chunk) {
        Data out;
        // Every chunk starts with 12 bytes: id, child count and data size. The children follow the
        // data, each written the same way, so a Header holding one Node takes 12 + 4 plus 12 + 64
        // bytes, 92 in all.
        out.Int(chunk.id).Int(static_cast<int>(chunk.children.size())).Int(static_cast<int>(chunk.data.size()));
        out.bytes += chunk.data;
        for (const Chunk& child : chunk.children) out.bytes += Write(child);
        return out.bytes;
    }

    static bool Save(const std::string& path, const std::string& bytes) {
        std::ofstream file(path, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // False when the file could not be opened or the write failed.
        return static_cast<bool>(file);
    }
};

}  // namespace engine::test
