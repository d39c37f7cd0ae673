/*
 * Builds scene files in memory. Records, with their scripts, links and class parts, are plain
 * structs, and the writer turns them into bytes whose layout depends on version. Every string a
 * record names goes through Index, which adds it to a table in first-use order. Bytes serializes
 * the entities first so that the table is complete, then writes the header, the string table, the
 * lightmap block and the entity list. The part builders that take strings are members for this
 * reason.
 */
#pragma once

// Writes scene files record by record, so that tests and fuzz seeds make their fixtures in
// code. Header-only and free of engine types. Strings are gathered into the file's table as
// records name them; the empty string is written as index -1.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace engine::test {

class SceneFileWriter {
public:
    // Little-endian fields.
    class Data {
    public:
        // Each field is the four bytes of the value as it lies in memory.
        Data& Int(int32_t value) { return Raw(&value, 4); }
        Data& Float(float value) { return Raw(&value, 4); }
        Data& Floats(std::initializer_list<float> values) {
            for (float v : values) Float(v);
            return *this;
        }
        Data& Raw(const void* data, size_t size) {
            bytes.append(static_cast<const char*>(data), size);
            return *this;
        }
        std::string bytes;
    };

    struct Property {
        std::string name;
        // Kind 0 carries the value text; any other kind an entity's file id.
        int kind = 0;
        std::string value;
        int fileid = 0;
    };
    struct Script {
        std::string path;
        std::vector<Property> properties;
    };
    struct Argument {
        int fileid = 0;
        std::string component, function;
    };
    struct Link {
        std::string source, output;
        int target = 0;
        std::string component, function;
        std::vector<Argument> arguments;
    };
    // The defaults give a visible face with no lightmap (-1), no offset or rotation, and a scale
    // of 1.
    struct Face {
        std::vector<int> indices;
        // One (u, v) lightmap coordinate per index; zeros when short.
        std::vector<float> lightmapcoords;
        int hidden = 0;
        float offset[2] = {0, 0}, rotation[2] = {0, 0}, scale[2] = {1, 1};
        int smoothgroups = 0;
        int lightmap = -1;
        std::string material;
    };
    // The defaults are class 1, unit scale, white colours, physics mode 1, collision type 1, and a
    // shape whose last three values are 1.
    struct Record {
        int classid = 1;
        int fileid = 0;
        int pickclass = 0;
        float position[3] = {0, 0, 0}, rotation[3] = {0, 0, 0}, scale[3] = {1, 1, 1};
        // A prefab record: only the path follows, then the children.
        bool prefab = false;
        std::string prefabpath;
        std::string name;
        float colors[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        std::string material;
        int hidden = 0, navigation = 0, physicsmode = 1;
        float mass = 0;
        int shapetype = 0;
        float shape[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
        std::string shapefile;
        int swept = 0, collisiontype = 1;
        float angle = 0;
        std::vector<Script> scripts;
        std::vector<Link> links;
        // The class part's bytes, from the part builders below.
        std::string classpart;
        std::vector<Record> children;
    };

    static Record Make(int classid, int fileid, const std::string& name, std::string classpart = "",
                       std::vector<Record> children = {}) {
        Record r;
        r.classid = classid;
        r.fileid = fileid;
        r.name = name;
        r.classpart = std::move(classpart);
        r.children = std::move(children);
        return r;
    }

    // A prefab record; an empty path names a part of the enclosing instance.
    static Record PrefabRecord(int fileid, const std::string& path,
                               std::vector<Record> children = {}) {
        // For a prefab, RecordBytes uses only fileid, the flag, the path and the children; every
        // other field is skipped.
        Record r;
        r.fileid = fileid;
        r.prefab = true;
        r.prefabpath = path;
        r.children = std::move(children);
        return r;
    }

    // RecordBytes and ScriptBlock leave out any field whose version test this value fails.
    int version = 10;
    // The width of the largest lightmap level; SolidLightmap halves it down to 1.
    int lightmapsize = 1;
    // Each lightmap's whole chain of levels.
    std::vector<std::string> lightmaps;
    std::vector<Record> entities;

    // A lightmap of one colour over every level.
    std::string SolidLightmap(unsigned char r, unsigned char g, unsigned char b) const {
        std::string chain;
        // Sizes halve until a level of 1 or less is written: with lightmapsize 4 the chain holds
        // 16 + 4 + 1 = 21 pixels, 84 bytes.
        for (int s = lightmapsize;; s /= 2) {
            for (int i = 0; i < s * s; ++i)
                chain += std::string{char(r), char(g), char(b), char(255)};
            if (s <= 1) break;
        }
        return chain;
    }

    // The same text always gets the same index, so a string named twice appears once in the table;
    // the empty string is never stored.
    int Index(const std::string& text) {
        if (text.empty()) return -1;
        auto found = indices.find(text);
        if (found != indices.end()) return found->second;
        int index = int(table.size());
        table.push_back(text);
        indices[text] = index;
        return index;
    }

    std::string ModelPart(const std::string& path, int limb = 0) {
        // The model path as a string index, then the limb number.
        return Data().Int(Index(path)).Int(limb).bytes;
    }
    static std::string CameraPart(float fov) { return Data().Float(fov).Float(0).Float(0).bytes; }
    static std::string AttractorPart(float force, float range, int alpha) {
        return Data().Float(force).Float(range).Int(alpha).bytes;
    }
    static std::string JointPart() {
        return Data().Int(0).Int(0).Int(0).Int(0).Float(0).Float(0).bytes;
    }
    static std::string BonePart(int limb) { return Data().Int(limb).bytes; }

    std::string BrushPart(const std::vector<float>& vertices, const std::vector<Face>& faces) {
        Data d;
        // Vertices come as x, y, z triples, so the count is the number of floats divided by 3.
        d.Int(int(vertices.size() / 3));
        for (float v : vertices) d.Float(v);
        d.Int(int(faces.size()));
        for (const Face& face : faces) {
            d.Int(int(face.indices.size()));
            for (size_t i = 0; i < face.indices.size(); ++i) {
                d.Int(face.indices[i]);
                // Index i of the face reads lightmapcoords[2i] and [2i + 1]; a short list writes
                // zeros for the rest.
                d.Float(2 * i < face.lightmapcoords.size() ? face.lightmapcoords[2 * i] : 0);
                d.Float(2 * i + 1 < face.lightmapcoords.size() ? face.lightmapcoords[2 * i + 1]
                                                               : 0);
            }
            d.Int(face.hidden);
            d.Floats({face.offset[0], face.offset[1], face.rotation[0], face.rotation[1],
                      face.scale[0], face.scale[1]});
            d.Int(face.smoothgroups).Int(face.lightmap).Int(Index(face.material));
        }
        return d.bytes;
    }

    // A box brush centred on its origin; every face takes the material and the lightmap. The
    // face at position hiddenface, when there is one, is written hidden.
    std::string BoxBrushPart(float w, float h, float d, const std::string& material,
                             int lightmap = -1, int hiddenface = -1) {
        Face like;
        like.material = material;
        like.lightmap = lightmap;
        return BoxBrushPart(w, h, d, like, hiddenface);
    }

    // A box brush whose faces all carry the fields of the one given.
    std::string BoxBrushPart(float w, float h, float d, const Face& like, int hiddenface = -1) {
        // Half extents, so the box spans -w/2 to w/2 on x and likewise on the other axes; corners
        // 0 to 3 lie at -z, 4 to 7 at +z.
        float x = w / 2, y = h / 2, z = d / 2;
        std::vector<float> v = {-x, -y, -z, x, -y, -z, x, y, -z, -x, y, -z,
                                -x, -y, z,  x, -y, z,  x, y, z,  -x, y, z};
        // The faces come in the order -z, +z, -x, +x, -y, +y; hiddenface counts in this order, so
        // 2 hides the -x face.
        std::vector<std::vector<int>> quads = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3},
                                               {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 7, 6, 2}};
        std::vector<Face> faces;
        for (const auto& quad : quads) {
            Face face = like;
            face.indices = quad;
            // Every face gets the same four lightmap corners, replacing any that like held.
            face.lightmapcoords = {0, 0, 0, 1, 1, 1, 1, 0};
            // Only the face whose position equals hiddenface is hidden, whatever like.hidden was;
            // -1 hides none.
            face.hidden = int(faces.size()) == hiddenface;
            faces.push_back(face);
        }
        return BrushPart(v, faces);
    }

    // The emitter's fields in call order; the part stores triples and colours reversed.
    struct EmitterFields {
        int count = 50, paused = 0, loop = 1, duration = 1000;
        float rotationspeed = 0;
        float velocity0[3] = {0, 1, 0}, velocity1[3] = {0, 0, 0}, acceleration[3] = {0, 0, 0};
        int shape = 0;
        float volume[3] = {0, 0, 0};
        int rotationbyvelocity = 0, viewmode = 0;
        float color0[4] = {1, 1, 1, 1}, color1[4] = {1, 1, 1, 0};
        // (time, value) pairs.
        std::vector<float> alphapoints, scalepoints;
        float maxscale = 1;
        int releasequantity = 1;
        float columns = 1, rows = 1;
        int cycles = 1;
    };
    static std::string EmitterPart(const EmitterFields& e) {
        Data d;
        d.Int(e.count).Int(e.paused).Int(e.loop).Int(e.duration).Float(e.rotationspeed);
        // Each triple is written z, y, x and each colour alpha first, the reverse of the struct's
        // order.
        for (const float* t : {e.velocity0, e.velocity1, e.acceleration})
            d.Floats({t[2], t[1], t[0]});
        d.Int(e.shape).Floats({e.volume[2], e.volume[1], e.volume[0]});
        d.Int(e.rotationbyvelocity).Int(e.viewmode);
        for (const float* c : {e.color0, e.color1}) d.Floats({c[3], c[2], c[1], c[0]});
        // The pair count is the number of values divided by 2; each pair is written value first,
        // then time, and a last unpaired value is skipped.
        d.Int(int(e.alphapoints.size() / 2));
        for (size_t i = 0; i + 1 < e.alphapoints.size(); i += 2) {
            d.Float(e.alphapoints[i + 1]).Float(e.alphapoints[i]);
        }
        d.Float(e.maxscale).Int(int(e.scalepoints.size() / 2));
        for (size_t i = 0; i + 1 < e.scalepoints.size(); i += 2) {
            d.Float(e.scalepoints[i + 1]).Float(e.scalepoints[i]);
        }
        d.Int(e.releasequantity).Float(e.columns).Float(e.rows).Int(e.cycles);
        return d.bytes;
    }

    // One record with its children, as the version lays it out.
    std::string RecordBytes(const Record& r) {
        Data d;
        // Class id, file id and a zero start every record; pickclass follows from version 9.
        d.Int(r.classid).Int(r.fileid).Int(0);
        if (version >= 9) d.Int(r.pickclass);
        for (const float* t : {r.position, r.rotation, r.scale}) d.Floats({t[0], t[1], t[2]});
        // A prefab record has only the path index between the transform and the child list.
        d.Int(r.prefab ? 1 : 0);
        if (r.prefab) {
            d.Int(Index(r.prefabpath));
        } else {
            d.Int(Index(r.name));
            for (float c : r.colors) d.Float(c);
            d.Int(Index(r.material)).Int(r.hidden).Int(r.navigation);
            if (version >= 5) d.Int(r.physicsmode);
            d.Float(r.mass).Int(r.shapetype);
            for (float f : r.shape) d.Float(f);
            d.Int(Index(r.shapefile)).Int(r.swept).Int(r.collisiontype);
            if (version >= 8) d.Float(r.angle);
            // The script block is built apart, so that from version 10 its byte count can come
            // before it.
            std::string block = ScriptBlock(r);
            if (version >= 10) d.Int(int(block.size()));
            d.bytes += block;
            d.bytes += r.classpart;
        }
        d.Int(int(r.children.size()));
        for (const Record& child : r.children) d.bytes += RecordBytes(child);
        if (version < 10) return d.bytes;
        // From version 10 each record, children included, is preceded by its own byte count: a
        // record of 100 bytes becomes 104.
        return Data().Int(int(d.bytes.size())).bytes + d.bytes;
    }

    std::string ScriptBlock(const Record& r) {
        Data d;
        d.Int(int(r.scripts.size()));
        for (const Script& script : r.scripts) {
            d.Int(Index(script.path)).Int(int(script.properties.size()));
            for (const Property& p : script.properties) {
                d.Int(Index(p.name)).Int(p.kind);
                d.Int(p.kind == 0 ? Index(p.value) : p.fileid);
            }
        }
        // Below version 4 the block ends after the scripts, with no link section.
        if (version < 4) return d.bytes;
        d.Int(0).Int(0).Int(0).Int(int(r.links.size()));
        for (const Link& link : r.links) {
            d.Int(Index(link.source)).Int(Index(link.output)).Int(link.target);
            d.Int(Index(link.component)).Int(Index(link.function)).Int(int(link.arguments.size()));
            for (const Argument& a : link.arguments) {
                d.Int(a.fileid).Int(Index(a.component)).Int(Index(a.function));
            }
        }
        return d.bytes;
    }

    // The whole file: header, string table, lightmap block, entity list.
    std::string Bytes() {
        // Entities are serialized first because RecordBytes fills the string table through Index;
        // the table written below must hold every string they name.
        std::string list = Data().Int(int(entities.size())).bytes;
        for (const Record& r : entities) list += RecordBytes(r);
        Data strings;
        strings.Int(int(table.size()));
        // Each string is written with its terminating NUL, so no lengths are stored.
        for (const std::string& text : table) strings.Raw(text.c_str(), text.size() + 1);
        Data lightmapblock;
        lightmapblock.Int(lightmapsize).Int(int(lightmaps.size()));
        for (const std::string& chain : lightmaps) lightmapblock.bytes += chain;
        // The header is 20 bytes: the four-byte tag and four ints.
        const int stringoffset = 20;
        // With an empty table and no lightmaps, the strings take 4 bytes and the lightmap block 8,
        // so lightmaps start at 24 and entities at 32.
        const int lightmapoffset = stringoffset + int(strings.bytes.size());
        const int entityoffset = lightmapoffset + int(lightmapblock.bytes.size());
        Data header;
        // The header gives the entity offset before the lightmap offset, though the lightmap block
        // comes first in the file.
        header.Raw("SCEN", 4).Int(version).Int(stringoffset).Int(entityoffset).Int(lightmapoffset);
        return header.bytes + strings.bytes + lightmapblock.bytes + list;
    }

private:
    // Strings in index order, as Bytes writes them.
    std::vector<std::string> table;
    // Maps each stored string back to its index for Index's lookups.
    std::map<std::string, int> indices;
};

}  // namespace engine::test
