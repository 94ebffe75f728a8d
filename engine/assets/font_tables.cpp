/*
 * Walks the tables of a TrueType or OpenType font and refuses a file whose offsets, counts or
 * glyph references do not fit the data it holds. checkFontTables() runs one FontCheck, whose run()
 * reads the table directory first and then the glyph count, on which the later checks rely. Table
 * contents are read through Span, which throws a Fault when a read would leave its table. A Fault
 * ends the whole check and is turned into an AssetError with the font's name at the top.
 */
#include "engine/assets/font_tables.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "engine/assets/assets.h"

namespace engine {

namespace {

// What is wrong, without the file name (added once at the top).
struct Fault {
    std::string what;
};

// A bounded view of one table (or of the whole file); a read outside it is a Fault.
class Span {
  public:
    // An empty view, in which any read is a Fault. A Span does not own its bytes, so the file's
    // buffer must outlive it.
    Span() = default;
    Span(const std::uint8_t* data, std::size_t size, std::string table)
        : data_(data), size_(size), table_(std::move(table)) {}

    std::size_t size() const { return size_; }
    const std::string& table() const { return table_; }

    // Compares in two steps because at + count could wrap around. With size 10, at 8 and count 4,
    // only 2 bytes remain and it throws. Position 10 with count 0 passes.
    void need(std::size_t at, std::size_t count) const {
        if (at > size_ || count > size_ - at)
            throw Fault{"table '" + table_ + "' is too short for what it holds (needs bytes " +
                        std::to_string(at) + ".." + std::to_string(at + count) + " of " +
                        std::to_string(size_) + ")"};
    }
    std::uint8_t u8(std::size_t at) const {
        need(at, 1);
        return data_[at];
    }
    // Font files store the high byte first: 01 02 reads as 258.
    std::uint16_t u16(std::size_t at) const {
        need(at, 2);
        return static_cast<std::uint16_t>((data_[at] << 8) | data_[at + 1]);
    }
    // The same bits taken as signed: FFFE reads as -2.
    std::int16_t s16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
    // The bytes are widened before the shift; as plain ints, a first byte of 0x80 or more would be
    // shifted into the sign bit.
    std::uint32_t u32(std::size_t at) const {
        need(at, 4);
        return (std::uint32_t{data_[at]} << 24) | (std::uint32_t{data_[at + 1]} << 16) |
               (std::uint32_t{data_[at + 2]} << 8) | data_[at + 3];
    }
    // Positions in the new view start at 0 again. It keeps the table's name, so a fault deep
    // inside still says which table is damaged.
    Span sub(std::size_t at, std::size_t count) const {
        need(at, count);
        return Span(data_ + at, count, table_);
    }
    // For subtables whose length is not known yet: the view runs to the end of its parent.
    Span from(std::size_t at) const {
        need(at, 0);
        return Span(data_ + at, size_ - at, table_);
    }

  private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::string table_;
};

[[noreturn]] void fail(const std::string& table, const std::string& what) {
    throw Fault{"table '" + table + "': " + what};
}

// Coordinates of glyph outlines are 16-bit; a composite that moves or scales a component beyond
// this overflows stb_truetype's conversion back to 16 bits.
constexpr double kMaxCoordinate = 32000;
// Bounds the recursion between outline() and compositeOutline().
constexpr int kMaxComponentDepth = 16;
// A small file can describe a huge glyph by nesting composites: ten components of ten components
// each already make a hundred copies of one outline. This limits the total.
constexpr std::size_t kMaxGlyphVertices = 1 << 20;

// Does one check of one font. It keeps a reference to the bytes and views into them, so the vector
// must stay alive and unchanged until run() returns.
class FontCheck {
  public:
    explicit FontCheck(const std::vector<std::uint8_t>& bytes)
        : bytes_(bytes), file_(bytes.data(), bytes.size(), "directory") {}

    // The order matters: find() needs the directory, and the range checks of glyph numbers need
    // numGlyphs_ from 'maxp'.
    void run() {
        readDirectory();
        const Span head = required("head");
        head.need(0, 54);
        // Scaling a font to its em divides by this value.
        if (head.u16(18) == 0) fail("head", "zero units per em");
        const Span maxp = required("maxp");
        numGlyphs_ = maxp.u16(4);
        if (numGlyphs_ == 0) fail("maxp", "the font has no glyphs");
        const Span hhea = required("hhea");
        // 36 bytes just include the count of long metrics at offset 34.
        hhea.need(0, 36);
        const std::size_t longMetrics = hhea.u16(34);
        if (longMetrics == 0) fail("hhea", "no horizontal metrics");
        const Span hmtx = required("hmtx");
        const std::size_t glyphs = static_cast<std::size_t>(numGlyphs_);
        // The first longMetrics glyphs take 4 bytes each, an advance and a bearing; the others
        // have only a 2-byte bearing. Five glyphs with 3 long metrics need 12 + 4 = 16 bytes. With
        // fewer glyphs than long metrics, only the entries of existing glyphs are required.
        hmtx.need(0, glyphs <= longMetrics ? 4 * glyphs : 4 * longMetrics + 2 * (glyphs - longMetrics));
        checkCmap(required("cmap"));
        if (const Span* glyf = find("glyf")) {
            // The field at 50 in 'head' says whether 'loca' has 2-byte or 4-byte entries.
            checkGlyphs(*glyf, required("loca"), head.s16(50));
        } else if (const Span* cff = find("CFF ")) {
            checkCff(*cff);
        } else {
            throw Fault{"no outlines (neither a 'glyf' nor a 'CFF ' table)"};
        }
        // 'kern' is looked at only when there is no 'GPOS'.
        const Span* gpos = find("GPOS");
        if (gpos)
            checkGpos(*gpos);
        else if (const Span* kern = find("kern"))
            checkKern(*kern);
    }

  private:
    // The table directory: every table inside the file. Tables are looked up as stb_truetype
    // does, by the first directory entry of a tag.
    void readDirectory() {
        file_.need(0, 12);
        const std::string tag(reinterpret_cast<const char*>(rawAt(0)), 4);
        if (tag == "ttcf") throw Fault{"font collections are not supported"};
        if (tag == "typ1") throw Fault{"Type 1 outlines are not supported"};
        const std::uint32_t version = file_.u32(0);
        if (version != 0x00010000 && version != 0x31000000 && tag != "OTTO" && tag != "true")
            throw Fault{"not a TrueType/OpenType font"};
        const std::size_t count = file_.u16(4);
        // Covers all the 16-byte records at once, which the raw reads of the names below depend
        // on.
        file_.need(12, 16 * count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t record = 12 + 16 * i;
            const std::string name(reinterpret_cast<const char*>(rawAt(record)), 4);
            const std::size_t offset = file_.u32(record + 8);
            const std::size_t length = file_.u32(record + 12);
            // Applies to every record, including tables that are not looked at afterwards.
            // Subtracting from the file size avoids a sum that could wrap.
            if (offset > file_.size() || length > file_.size() - offset)
                throw Fault{"table '" + name + "' lies outside the file (bytes " + std::to_string(offset) +
                            ".." + std::to_string(offset + length) + " of a file of " +
                            std::to_string(file_.size()) + "; is it truncated?)"};
            // stb_truetype treats an offset of 0 as a missing table.
            if (offset != 0 && !tables_.count(name)) tables_.emplace(name, Span(rawAt(offset), length, name));
        }
    }

    // Does no range check, so the caller must have checked the position beforehand.
    const std::uint8_t* rawAt(std::size_t at) const { return bytes_.data() + at; }

    // Returns null for a missing table. The pointer stays good because tables_ does not change
    // after readDirectory().
    const Span* find(const std::string& tag) const {
        auto it = tables_.find(tag);
        return it == tables_.end() ? nullptr : &it->second;
    }
    const Span& required(const std::string& tag) const {
        const Span* t = find(tag);
        if (!t) throw Fault{"the required table '" + tag + "' is missing"};
        return *t;
    }

    // Takes 64 bits so that the end of a large character group, a sum of 32-bit values, arrives
    // here without wrapping.
    void glyphInRange(const std::string& table, std::uint64_t glyph) const {
        if (glyph >= static_cast<std::uint64_t>(numGlyphs_))
            fail(table, "refers to glyph " + std::to_string(glyph) + " of a font with " +
                            std::to_string(numGlyphs_));
    }

    // The character map stb_truetype picks (the last Unicode one) must only ever give glyphs
    // that exist, and its lookups must stay inside it.
    void checkCmap(const Span& cmap) const {
        const std::size_t count = cmap.u16(2);
        cmap.need(4, 8 * count);
        std::optional<std::size_t> chosen;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t record = 4 + 8 * i;
            const std::uint16_t platform = cmap.u16(record);
            const std::uint16_t encoding = cmap.u16(record + 2);
            // Platform 0 is Unicode; platform 3 is Windows, with encoding 1 for the basic plane
            // and 10 for the full range. A later match overwrites an earlier one, so the last one
            // wins.
            if ((platform == 3 && (encoding == 1 || encoding == 10)) || platform == 0)
                chosen = cmap.u32(record + 4);
        }
        if (!chosen) fail("cmap", "no Unicode character map");
        // The offset counts from the start of 'cmap', and the view reaches to the end of that
        // table.
        const Span s = cmap.from(*chosen);
        const std::uint16_t format = s.u16(0);
        if (format == 0) {
            // The stored length includes a 6-byte header, so 262 means 256 one-byte glyph numbers.
            // A length below 6 gives an empty loop.
            const int bytes = s.u16(2);
            for (int cp = 0; cp < bytes - 6; ++cp)
                glyphInRange("cmap", s.u8(6 + static_cast<std::size_t>(cp)));
        } else if (format == 6) {
            const std::size_t entries = s.u16(8);
            for (std::size_t i = 0; i < entries; ++i) glyphInRange("cmap", s.u16(10 + 2 * i));
        } else if (format == 4) {
            checkCmapFormat4(s);
        } else if (format == 12 || format == 13) {
            const std::uint32_t groups = s.u32(12);
            // Limits the group count before it is multiplied by 12; the exact test with the
            // 16-byte header follows.
            if (groups > s.size() / 12) fail("cmap", "more groups than the table holds");
            s.need(16, 12 * static_cast<std::size_t>(groups));
            for (std::size_t i = 0; i < groups; ++i) {
                const std::uint64_t first = s.u32(16 + 12 * i), last = s.u32(20 + 12 * i),
                                    glyph = s.u32(24 + 12 * i);
                if (first > last) continue;  // matches no character
                // Format 12 counts upwards through the group, so its last glyph is the largest:
                // characters 65 to 90 from glyph 36 end at 36 + 25 = 61. Format 13 gives the same
                // glyph to the whole group.
                glyphInRange("cmap", format == 12 ? glyph + (last - first) : glyph);
            }
        } else {
            fail("cmap", "character map format " + std::to_string(format) + " is not supported");
        }
    }

    void checkCmapFormat4(const Span& s) const {
        // The field holds twice the number of segments.
        const std::size_t segments = s.u16(6) / 2;
        if (segments == 0) fail("cmap", "a format 4 map with no segments");
        // The binary search trusts these three fields, so they must be exactly what the segment
        // count implies.
        std::size_t power = 1, log = 0;
        while (power * 2 <= segments) power *= 2, ++log;
        // With 5 segments the largest power of two is 4 and log is 2, so the fields must be 8, 2
        // and 10 - 8 = 2.
        if (s.u16(8) != 2 * power || s.u16(10) != log || s.u16(12) != 2 * segments - 2 * power)
            fail("cmap", "format 4 search fields do not match its segment count");
        // Four arrays of 2 bytes per segment, for end, start, delta and range offset, with 2 bytes
        // of padding after the first. Glyph numbers stored behind them are checked when they are
        // read.
        s.need(14, 8 * segments + 2);
        long previousEnd = -1;
        for (std::size_t i = 0; i < segments; ++i) {
            const long end = s.u16(14 + 2 * i);
            const long start = s.u16(16 + 2 * segments + 2 * i);
            const std::uint16_t delta = s.u16(16 + 4 * segments + 2 * i);
            const std::size_t rangeAt = 16 + 6 * segments + 2 * i;
            const std::size_t rangeOffset = s.u16(rangeAt);
            if (end <= previousEnd) fail("cmap", "format 4 segments are not in increasing order");
            if (start > end) {
                previousEnd = end;
                continue;  // matches no character
            }
            // Since segments cannot overlap, the loop over characters below runs at most 65536
            // times in total, whatever the segment count.
            if (start <= previousEnd) fail("cmap", "format 4 segments overlap");
            previousEnd = end;
            if (rangeOffset == 0) {
                // The sum is taken modulo 65536, so delta can act as a negative number. Start 65
                // with delta 65507 gives glyph 36, and an end of 90 gives 61 as the last one.
                // Checking the last is enough because the numbers rise without wrapping.
                const long first = (start + delta) & 0xFFFF;
                const long last = first + (end - start);
                if (last > 0xFFFF) fail("cmap", "a format 4 segment wraps past glyph 65535");
                glyphInRange("cmap", static_cast<std::uint64_t>(last));
            } else {
                // The range offset counts from the position of its own field, hence rangeAt in the
                // sum. These glyph numbers can be in any order, so each is read and checked.
                for (long cp = start; cp <= end; ++cp)
                    glyphInRange("cmap",
                                 s.u16(rangeAt + rangeOffset + 2 * static_cast<std::size_t>(cp - start)));
            }
        }
    }

    // --- TrueType outlines

    struct Outline {
        int state = 0;  // 0 not seen, 1 being checked (a cycle if met again), 2 done
        // The largest distance from 0 on either axis, used to bound what a composite does with
        // this glyph.
        double extent = 0;
        // An estimate of the vertices the outline needs, summed over the components of a
        // composite.
        std::size_t vertices = 0;
    };

    void checkGlyphs(const Span& glyf, const Span& loca, int locFormat) {
        if (locFormat != 0 && locFormat != 1) fail("head", "unknown glyph location format");
        const std::size_t glyphs = static_cast<std::size_t>(numGlyphs_);
        const std::size_t entry = locFormat == 0 ? 2 : 4;
        // One entry more than there are glyphs, because a glyph ends where the next one starts.
        loca.need(0, (glyphs + 1) * entry);
        offsets_.resize(glyphs + 1);
        for (std::size_t i = 0; i <= glyphs; ++i) {
            // The short format stores half the offset: 50 means byte 100.
            offsets_[i] = locFormat == 0 ? std::size_t{loca.u16(2 * i)} * 2 : loca.u32(4 * i);
            // Rising offsets keep the length computed in outline() from wrapping, and let the test
            // after this loop bound all glyphs by the last offset alone.
            if (i > 0 && offsets_[i] < offsets_[i - 1])
                fail("loca", "glyph " + std::to_string(i - 1) + " ends before it starts");
        }
        if (offsets_[glyphs] > glyf.size()) fail("loca", "glyphs run past the end of the 'glyf' table");
        glyf_ = glyf;
        // Sized once, since outline() holds references into this vector while it recurses.
        outlines_.assign(glyphs, Outline{});
        for (std::size_t i = 0; i < glyphs; ++i) outline(i, 0);
    }

    // Checks one glyph and remembers the result, so a component shared by many composites is
    // walked once. compositeOutline() calls back here with depth + 1.
    const Outline& outline(std::size_t index, int depth) {
        Outline& o = outlines_[index];
        if (o.state == 2) return o;
        const std::string what = "glyph " + std::to_string(index);
        if (o.state == 1) fail("glyf", what + " contains itself through its components");
        if (depth > kMaxComponentDepth) fail("glyf", what + ": components nested too deeply");
        // Must be set before the components are visited; meeting state 1 again on the way down
        // reveals a cycle.
        o.state = 1;
        const std::size_t length = offsets_[index + 1] - offsets_[index];
        Outline result;
        // An empty entry is a glyph without an outline, such as a space, and keeps extent 0 and no
        // vertices.
        if (length > 0) {
            const Span g = glyf_.sub(offsets_[index], length);
            // The contour count and the bounding box take 10 bytes. A negative count marks a
            // composite.
            g.need(0, 10);
            const int contours = g.s16(0);
            if (contours > 0)
                result = simpleOutline(g, contours, what);
            else if (contours < 0)
                result = compositeOutline(g, depth, what);
        }
        result.state = 2;
        outlines_[index] = result;
        return outlines_[index];
    }

    // Walks the points exactly as stb_truetype reads them.
    static Outline simpleOutline(const Span& g, int contours, const std::string& what) {
        std::vector<std::size_t> ends(static_cast<std::size_t>(contours));
        for (std::size_t j = 0; j < ends.size(); ++j) {
            ends[j] = g.u16(10 + 2 * j);
            if (j > 0 && ends[j] <= ends[j - 1]) fail("glyf", what + ": contour ends are not increasing");
        }
        // The ends increase, so the last one is the highest point number.
        const std::size_t points = ends.back() + 1;
        std::size_t p = 10 + 2 * ends.size();
        p += 2 + g.u16(p);  // instructions
        std::vector<std::uint8_t> flags(points);
        std::uint8_t flag = 0;
        int repeat = 0;
        // Flags are run-length coded: one with bit 8 is followed by a count of further points that
        // share it. A count of 3 therefore covers 4 points.
        for (std::size_t i = 0; i < points; ++i) {
            if (repeat == 0) {
                flag = g.u8(p++);
                if (flag & 8) repeat = g.u8(p++);
            } else {
                --repeat;
            }
            flags[i] = flag;
        }
        double extent = 0;
        // All x values come before all y values, so p carries on from the first pass into the
        // second. Each value is a difference from the previous point.
        for (const int axis : {0, 1}) {
            const std::uint8_t shortBit = axis == 0 ? 2 : 4, sameBit = axis == 0 ? 16 : 32;
            std::int32_t v = 0;
            for (std::size_t i = 0; i < points; ++i) {
                // The second bit has two meanings. With a one-byte value it is the sign, set for
                // plus; without one it says the coordinate is unchanged and takes no bytes.
                if (flags[i] & shortBit) {
                    const int d = g.u8(p++);
                    v += (flags[i] & sameBit) ? d : -d;
                } else if (!(flags[i] & sameBit)) {
                    v += g.s16(p);
                    p += 2;
                }
                // Measured after cutting to 16 bits, the size in which coordinates are kept.
                extent = std::max(extent, std::fabs(static_cast<double>(static_cast<std::int16_t>(v))));
            }
        }
        // A contour that starts off the curve makes stb_truetype look at the next point too.
        std::size_t nextStart = 0, contour = 0;
        for (std::size_t i = 0; i < points; ++i) {
            if (i != nextStart) continue;
            if (!(flags[i] & 1)) {
                if (i + 1 >= points) fail("glyf", what + ": its last contour is a lone off-curve point");
                if (flags[i + 1] & 1) ++i;
            }
            if (contour >= ends.size()) fail("glyf", what + ": more contours than it declares");
            nextStart = ends[contour++] + 1;
        }
        // Allows two vertices per contour on top of its points: one contour of 4 points counts as
        // 6.
        return Outline{2, extent, points + 2 * ends.size()};
    }

    Outline compositeOutline(const Span& g, int depth, const std::string& what) {
        Outline result{2, 0, 0};
        // Component records start right after the 10-byte header.
        std::size_t p = 10;
        bool more = true;
        while (more) {
            const std::uint16_t flags = g.u16(p);
            const std::uint16_t component = g.u16(p + 2);
            p += 4;
            glyphInRange("glyf", component);
            if (!(flags & 2))
                fail("glyf", what + " places a component by matching points, which is not supported");
            // A 2x2 matrix followed by an x and y offset; it starts as no change, and the flags
            // say which parts the record replaces.
            double m[6] = {1, 0, 0, 1, 0, 0};
            if (flags & 1) {
                m[4] = g.s16(p), m[5] = g.s16(p + 2);
                p += 4;
            } else {
                // Offsets given as bytes are signed: FE is -2.
                m[4] = static_cast<std::int8_t>(g.u8(p)), m[5] = static_cast<std::int8_t>(g.u8(p + 1));
                p += 2;
            }
            // Scales are fractions of 16384, so 8192 is 0.5. At most one of the three forms is
            // read, with one, two or four values.
            if (flags & (1 << 3)) {
                m[0] = m[3] = g.s16(p) / 16384.0;
                p += 2;
            } else if (flags & (1 << 6)) {
                m[0] = g.s16(p) / 16384.0, m[3] = g.s16(p + 2) / 16384.0;
                p += 4;
            } else if (flags & (1 << 7)) {
                m[0] = g.s16(p) / 16384.0, m[1] = g.s16(p + 2) / 16384.0;
                m[2] = g.s16(p + 4) / 16384.0, m[3] = g.s16(p + 6) / 16384.0;
                p += 8;
            }
            const Outline& part = outline(component, depth + 1);
            const double sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
            const double sy = std::sqrt(m[2] * m[2] + m[3] * m[3]);
            // An upper bound for the result, taking the worst sign of each term. The offset is
            // multiplied by the scale too: scale 0.5, extent 1000 and offset 200 give 0.5 * (500 +
            // 200) = 350.
            const double x = sx * ((std::fabs(m[0]) + std::fabs(m[2])) * part.extent + std::fabs(m[4]));
            const double y = sy * ((std::fabs(m[1]) + std::fabs(m[3])) * part.extent + std::fabs(m[5]));
            if (x > kMaxCoordinate || y > kMaxCoordinate)
                fail("glyf", what + " moves or scales a component out of the coordinate range");
            // Rounded up, so the bound does not shrink as composites are nested.
            result.extent = std::max({result.extent, std::ceil(x), std::ceil(y)});
            result.vertices += part.vertices;
            // Tested after each component, so the sum stops growing soon after it passes the
            // limit.
            if (result.vertices > kMaxGlyphVertices) fail("glyf", what + " has too many points");
            // Bit 5 says that another component follows. If it is set on the last record, the next
            // read runs past the glyph and becomes a Fault.
            more = (flags & (1 << 5)) != 0;
        }
        return result;
    }

    // --- kerning

    static void checkKern(const Span& kern) {
        if (kern.u16(2) < 1) return;
        // 4 bytes of table header and 14 of the first subtable's header; the 6-byte pairs follow.
        // Later subtables are not looked at.
        kern.need(0, 18);
        kern.need(18, 6 * std::size_t{kern.u16(10)});
    }

    // The largest coverage index a coverage table can give, or -1 when it gives none.
    static long coverageMax(const Span& coverage) {
        const std::uint16_t format = coverage.u16(0);
        const std::size_t count = coverage.u16(2);
        if (format == 1) {
            coverage.need(4, 2 * count);
            // Format 1 is a plain list of glyphs, and the position in it is the index. An empty
            // list gives -1.
            return static_cast<long>(count) - 1;
        }
        if (format == 2) {
            coverage.need(4, 6 * count);
            long most = -1;
            for (std::size_t i = 0; i < count; ++i) {
                const long start = coverage.u16(4 + 6 * i), end = coverage.u16(6 + 6 * i);
                // Indexes count on from the range's own start value: glyphs 10 to 14 starting at
                // index 3 reach 7. A reversed range matches nothing and is left out.
                if (start <= end) most = std::max(most, coverage.u16(8 + 6 * i) + (end - start));
            }
            return most;
        }
        return -1;
    }

    // Format 1 has a 2-byte class for each glyph in a run, format 2 has 6-byte ranges. With
    // another format there is nothing to measure.
    static void checkClassDef(const Span& classes) {
        const std::uint16_t format = classes.u16(0);
        if (format == 1) classes.need(6, 2 * std::size_t{classes.u16(4)});
        if (format == 2) classes.need(4, 6 * std::size_t{classes.u16(2)});
    }

    // The pair-adjustment lookups stb_truetype reads for kerning.
    static void checkGpos(const Span& gpos) {
        if (gpos.u16(0) != 1 || gpos.u16(2) != 0) return;  // other versions are not read
        // Offsets count from the structure that holds them: the lookup list from the table, a
        // lookup from the list, a subtable from its lookup. Hence the chain of views.
        const Span lookups = gpos.from(gpos.u16(8));
        const std::size_t count = lookups.u16(0);
        for (std::size_t i = 0; i < count; ++i) {
            const Span lookup = lookups.from(lookups.u16(2 + 2 * i));
            (void)lookup.u16(4);  // the subtable count is read before the lookup type is looked at
            // Type 2 is pair adjustment.
            if (lookup.u16(0) != 2) continue;
            const std::size_t subtables = lookup.u16(4);
            for (std::size_t j = 0; j < subtables; ++j) {
                const Span table = lookup.from(lookup.u16(6 + 2 * j));
                const std::uint16_t format = table.u16(0);
                const long most = coverageMax(table.from(table.u16(2)));
                if (most < 0 || (format != 1 && format != 2)) continue;
                // Only subtables that store an x advance for the first glyph and nothing for the
                // second are examined. This fixes the sizes used below: 4 bytes for a pair, 2 for
                // a class entry.
                if (table.u16(4) != 4 || table.u16(6) != 0) continue;
                if (format == 1) {
                    const long pairSets = table.u16(8);
                    // The offsets are required up to the largest coverage index, which may lie
                    // beyond the declared number of pair sets.
                    table.need(10, 2 * static_cast<std::size_t>(most + 1));
                    // The pair set's count is read for every coverage index, even past the
                    // pair sets; its pairs only below them.
                    for (long k = 0; k <= most; ++k) {
                        const Span pairs = table.from(table.u16(10 + 2 * static_cast<std::size_t>(k)));
                        const std::size_t count = pairs.u16(0);
                        if (k < pairSets) pairs.need(2, 4 * count);
                    }
                } else {
                    checkClassDef(table.from(table.u16(8)));
                    checkClassDef(table.from(table.u16(10)));
                    // A grid with one 2-byte value for each combination of classes: 4 by 5 classes
                    // need 40 bytes.
                    table.need(16, 2 * std::size_t{table.u16(12)} * table.u16(14));
                }
            }
        }
    }

    // --- CFF outlines

    struct Index {
        std::size_t end = 0;               // just past the INDEX
        std::vector<std::size_t> offsets;  // item i is [offsets[i], offsets[i+1]) in the table
        std::size_t count() const { return offsets.empty() ? 0 : offsets.size() - 1; }
    };

    static Index readIndex(const Span& cff, std::size_t at, const char* what) {
        Index index;
        const std::size_t count = cff.u16(at);
        // An empty INDEX consists of its 2-byte count alone, without an offset size or offsets.
        if (count == 0) {
            index.end = at + 2;
            return index;
        }
        const std::size_t size = cff.u8(at + 2);
        if (size < 1 || size > 4) fail("CFF ", std::string(what) + " INDEX has an invalid offset size");
        cff.need(at + 3, (count + 1) * size);
        // One byte before the data. With at 0, 2 items and offset size 1, the offsets lie in bytes
        // 3 to 5 and base is 5, so offset 1 means byte 6.
        const std::size_t base = at + 3 + (count + 1) * size - 1;  // offsets count from 1
        for (std::size_t i = 0; i <= count; ++i) {
            std::size_t v = 0;
            for (std::size_t k = 0; k < size; ++k) v = (v << 8) | cff.u8(at + 3 + i * size + k);
            // The first offset must be 1 and none may go back, so item() cannot get a negative
            // length.
            if ((i == 0 && v != 1) || (i > 0 && base + v < index.offsets.back()))
                fail("CFF ", std::string(what) + " INDEX has offsets out of order");
            index.offsets.push_back(base + v);
        }
        index.end = index.offsets.back();
        // The offsets do not decrease, so having the last one inside the table bounds all the
        // items.
        cff.need(0, index.end);
        return index;
    }

    // A DICT: each operator with whether its first two operands are integers, and their values.
    struct Operands {
        std::vector<std::optional<long>> values;  // nullopt for a real number
    };
    // Operands come before their operator, so they collect in `pending` until an operator takes
    // them.
    static std::map<int, Operands> readDict(const Span& dict, const char* what) {
        std::map<int, Operands> out;
        Operands pending;
        std::size_t p = 0;
        while (p < dict.size()) {
            const int b0 = dict.u8(p);
            if (b0 < 28) {
                int op = b0;
                // Operators led by 12 have a second byte and are kept apart from the one-byte ones
                // by adding 0x100: 12 36 becomes 0x124, the key checkCff() looks up.
                if (b0 == 12) op = 0x100 | dict.u8(p + 1), ++p;
                ++p;
                out.emplace(op, pending);  // the first one counts, as stb_truetype looks it up
                pending = Operands{};
            } else if (b0 == 28) {
                pending.values.push_back(dict.s16(p + 1));
                p += 3;
            } else if (b0 == 29) {
                pending.values.push_back(static_cast<std::int32_t>(dict.u32(p + 1)));
                p += 5;
            } else if (b0 == 30) {
                // A real number is packed in half bytes and ends at the first half byte F. Its
                // value is not needed, but its place among the operands is.
                ++p;
                while (true) {
                    const int v = dict.u8(p++);
                    if ((v & 0xF) == 0xF || (v >> 4) == 0xF) break;
                }
                pending.values.push_back(std::nullopt);
            } else if (b0 >= 32 && b0 <= 246) {
                // One byte covers -107 to 107, with 139 standing for 0.
                pending.values.push_back(b0 - 139);
                ++p;
            } else if (b0 >= 247 && b0 <= 254) {
                const int b1 = dict.u8(p + 1);
                // Two bytes carry on where one byte stops: 247 0 is 108 and 251 0 is -108.
                pending.values.push_back(b0 <= 250 ? (b0 - 247) * 256 + b1 + 108
                                                   : -(b0 - 251) * 256 - b1 - 108);
                p += 2;
            } else {
                fail("CFF ", std::string(what) + " DICT holds a reserved operand byte");
            }
        }
        return out;
    }

    // The first `count` operands of `op` that stb_truetype reads as integer offsets or sizes;
    // each must be an integer from 0 to the table's size. Missing ones read 0.
    static std::vector<std::size_t> offsetsOf(const std::map<int, Operands>& dict, int op, std::size_t count,
                                              std::size_t tableSize, const char* what) {
        // Zeros stand for a missing operator or missing operands, and the callers take 0 as "not
        // there".
        std::vector<std::size_t> out(count, 0);
        auto it = dict.find(op);
        if (it == dict.end()) return out;
        for (std::size_t i = 0; i < count && i < it->second.values.size(); ++i) {
            const std::optional<long>& v = it->second.values[i];
            if (!v || *v < 0 || static_cast<std::size_t>(*v) > tableSize)
                fail("CFF ", std::string(what) + " DICT has an offset or size outside the table");
            out[i] = static_cast<std::size_t>(*v);
        }
        return out;
    }

    // The private DICT a top or font DICT names, and its local subroutines (if any).
    static std::optional<Index> privateSubrs(const Span& cff, const std::map<int, Operands>& dict) {
        // Operator 18 gives the size first and then the offset.
        const std::vector<std::size_t> priv = offsetsOf(dict, 18, 2, cff.size(), "Private");
        if (priv[0] == 0 || priv[1] == 0) return std::nullopt;
        const Span privateDict = cff.sub(priv[1], priv[0]);
        const std::size_t subrs =
            offsetsOf(readDict(privateDict, "Private"), 19, 1, cff.size(), "Private")[0];
        if (subrs == 0) return std::nullopt;
        // The subroutine offset counts from the start of the Private DICT. offsetsOf() has already
        // kept priv[1] within the table, so the subtraction cannot wrap.
        if (subrs > cff.size() - priv[1]) fail("CFF ", "local subroutines lie outside the table");
        return readIndex(cff, priv[1] + subrs, "Subrs");
    }

    // i must be below index.count(); this is not tested here.
    static Span item(const Span& cff, const Index& index, std::size_t i) {
        return cff.sub(index.offsets[i], index.offsets[i + 1] - index.offsets[i]);
    }

    void checkCff(const Span& cff) const {
        // The header gives its own size. The four INDEXes that follow have no pointers to them:
        // each starts where the one before ends, so they have to be read in this order.
        const std::size_t header = cff.u8(2);
        const Index names = readIndex(cff, header, "Name");
        const Index top = readIndex(cff, names.end, "Top DICT");
        if (top.count() == 0) fail("CFF ", "no Top DICT");
        const Index strings = readIndex(cff, top.end, "String");
        const Index globalSubrs = readIndex(cff, strings.end, "Global Subrs");
        const auto topDict = readDict(item(cff, top, 0), "Top");
        const std::size_t charStrings = offsetsOf(topDict, 17, 1, cff.size(), "Top")[0];
        const std::size_t fdArray = offsetsOf(topDict, 0x124, 1, cff.size(), "Top")[0];
        const std::size_t fdSelect = offsetsOf(topDict, 0x125, 1, cff.size(), "Top")[0];
        (void)offsetsOf(topDict, 0x106, 1, 0xFFFF, "Top");  // charstring type, read as an integer
        const std::optional<Index> topSubrs = privateSubrs(cff, topDict);
        if (charStrings == 0) fail("CFF ", "no CharStrings");
        const Index glyphs = readIndex(cff, charStrings, "CharStrings");
        if (glyphs.count() < static_cast<std::size_t>(numGlyphs_))
            fail("CFF ", "fewer CharStrings than glyphs");
        std::vector<std::optional<Index>> fontSubrs;
        std::vector<std::size_t> fontOf;
        // Fonts with an FDArray split their glyphs among several font DICTs, each with its own
        // local subroutines, and FDSelect says which one a glyph uses.
        if (fdArray != 0) {
            if (fdSelect == 0) fail("CFF ", "an FDArray without FDSelect");
            const Index fonts = readIndex(cff, fdArray, "FDArray");
            for (std::size_t i = 0; i < fonts.count(); ++i)
                fontSubrs.push_back(privateSubrs(cff, readDict(item(cff, fonts, i), "Font")));
            fontOf = fdSelectOf(cff.from(fdSelect), fonts.count());
        }
        for (std::size_t g = 0; g < static_cast<std::size_t>(numGlyphs_); ++g) {
            // fontOf is filled only when there is an FDArray, and fdSelectOf() has checked that
            // its entries exist in fontSubrs.
            const std::optional<Index>& local = fdArray != 0 ? fontSubrs[fontOf[g]] : topSubrs;
            runCharString(cff, item(cff, glyphs, g), globalSubrs, local, g);
        }
    }

    // Runs a glyph's charstring as stb_truetype does, drawing nothing, to prove that its hint
    // masks stay inside their charstring and that it ends in bounded work.
    static void runCharString(const Span& cff, const Span& glyph, const Index& globalSubrs,
                              const std::optional<Index>& localSubrs, std::size_t glyphIndex) {
        // Every operand moves the pen by at most 32768 units; this many keeps it inside an int.
        constexpr int kMaxOperations = 20000;
        const std::string what = "glyph " + std::to_string(glyphIndex);
        float stack[48];
        // sp is the number of operands on the stack. maskBits counts the stem hints so far, one
        // bit per hint in a hint mask.
        int sp = 0, maskBits = 0, operations = 0;
        bool inHeader = true;
        // Where to continue after each open subroutine call: the charstring and the position in
        // it.
        std::vector<std::pair<Span, std::size_t>> calls;
        Span b = glyph;
        std::size_t at = 0;
        auto subr = [&](const Index& index, int n) -> std::optional<Span> {
            const int count = static_cast<int>(index.count());
            // Subroutine numbers are stored with a bias that depends on how many there are, so
            // that short operands reach more of them. With 200 subroutines, -107 means number 0.
            n += count >= 33900 ? 32768 : count >= 1240 ? 1131 : 107;
            if (n < 0 || n >= count) return std::nullopt;
            return item(cff, index, static_cast<std::size_t>(n));
        };
        while (at < b.size()) {
            // Counts numbers as well as operators. Limiting the call depth would not be enough,
            // because subroutines that call others several times multiply the work.
            if (++operations > kMaxOperations) fail("CFF ", what + ": its charstring runs too long");
            bool clear = true;
            const int b0 = b.u8(at++);
            switch (b0) {
                case 0x13:
                case 0x14: {
                    // Operands left before the first mask are stem hints without an operator of
                    // their own, two per stem. The mask follows as whole bytes: 10 stems take (10
                    // + 7) / 8 = 2.
                    if (inHeader) maskBits += sp / 2;
                    inHeader = false;
                    const std::size_t skip = static_cast<std::size_t>(maskBits + 7) / 8;
                    if (skip > b.size() - at) fail("CFF ", what + ": a hint mask runs past its charstring");
                    at += skip;
                    break;
                }
                case 0x01:
                case 0x03:
                case 0x12:
                case 0x17:
                    maskBits += sp / 2;
                    break;
                case 0x15:
                case 0x04:
                case 0x16:
                    // A move starts the outline, so masks after it add no more stems.
                    inHeader = false;
                    // Returning ends the run of this glyph without a Fault, here and at the other
                    // plain returns.
                    if (sp < (b0 == 0x15 ? 2 : 1)) return;
                    break;
                case 0x0A:
                case 0x1D: {
                    if (sp < 1) return;
                    const int v = static_cast<int>(stack[--sp]);
                    if (calls.size() >= 10) return;
                    std::optional<Span> next;
                    if (b0 == 0x1D)
                        next = subr(globalSubrs, v);
                    else if (localSubrs)
                        next = subr(*localSubrs, v);
                    if (!next || next->size() == 0) return;
                    // The position after the call is saved before b is replaced. The stack is
                    // kept, since a subroutine may use operands pushed by its caller.
                    calls.emplace_back(b, at);
                    b = *next;
                    at = 0;
                    clear = false;
                    break;
                }
                case 0x0B:
                    if (calls.empty()) return;
                    b = calls.back().first;
                    at = calls.back().second;
                    calls.pop_back();
                    clear = false;
                    break;
                case 0x0E:
                    return;
                case 0x0C:
                    // A two-byte operator: the second byte is skipped so that it is not taken for
                    // an operator itself.
                    if (at < b.size()) ++at;
                    break;
                default: {
                    if (b0 < 32 && b0 != 28) break;  // a drawing operator: it only uses and clears the stack
                    float f = 0;
                    if (b0 == 255) {
                        if (b.size() - at < 4) return;
                        // A fixed-point number with 16 bits of fraction: 00018000 is 1.5.
                        f = static_cast<float>(static_cast<std::int32_t>(b.u32(at))) / 0x10000;
                        at += 4;
                    } else if (b0 == 28) {
                        if (b.size() - at < 2) return;
                        f = b.s16(at);
                        at += 2;
                    } else if (b0 <= 246) {
                        f = static_cast<float>(b0 - 139);
                    } else {
                        if (at >= b.size()) return;
                        const int b1 = b.u8(at++);
                        f = static_cast<float>(b0 <= 250 ? (b0 - 247) * 256 + b1 + 108
                                                         : -(b0 - 251) * 256 - b1 - 108);
                    }
                    if (sp >= 48) return;
                    stack[sp++] = f;
                    clear = false;
                    break;
                }
            }
            // Operators use up the whole stack; numbers, calls and returns leave it for what comes
            // next.
            if (clear) sp = 0;
        }
    }

    // The font DICT of every glyph; each must exist.
    std::vector<std::size_t> fdSelectOf(const Span& select, std::size_t fonts) const {
        const std::size_t glyphs = static_cast<std::size_t>(numGlyphs_);
        std::vector<std::size_t> out(glyphs);
        const std::uint8_t format = select.u8(0);
        auto font = [&](std::size_t fd) {
            if (fd >= fonts) fail("CFF ", "FDSelect names a font DICT that does not exist");
            return fd;
        };
        if (format == 0) {
            for (std::size_t g = 0; g < glyphs; ++g) out[g] = font(select.u8(1 + g));
        } else if (format == 3) {
            // Format 3 lists ranges of 3 bytes, a first glyph and a font DICT, and a range ends
            // where the next begins. Starts of 0 and 10 with a final 25 give glyphs 0 to 9 and 10
            // to 24.
            const std::size_t ranges = select.u16(1);
            std::size_t first = select.u16(3);
            if (first != 0 || ranges == 0) fail("CFF ", "FDSelect does not cover glyph 0");
            for (std::size_t r = 0; r < ranges; ++r) {
                const std::size_t fd = font(select.u8(5 + 3 * r));
                const std::size_t next = select.u16(6 + 3 * r);
                if (next <= first) fail("CFF ", "FDSelect ranges are not in increasing order");
                // A range may reach past the last glyph, so the second test keeps the write inside
                // `out`.
                for (std::size_t g = first; g < next && g < glyphs; ++g) out[g] = fd;
                first = next;
            }
            if (first < glyphs) fail("CFF ", "FDSelect does not cover every glyph");
        } else {
            fail("CFF ", "FDSelect format " + std::to_string(format) + " is not supported");
        }
        return out;
    }

    // Not a copy: the caller's bytes must outlive this object.
    const std::vector<std::uint8_t>& bytes_;
    Span file_;
    std::map<std::string, Span> tables_;
    // Set by run() from 'maxp'; until then glyphInRange() would refuse any glyph.
    int numGlyphs_ = 0;
    Span glyf_;
    // Byte offsets into 'glyf', one more than there are glyphs.
    std::vector<std::size_t> offsets_;
    std::vector<Outline> outlines_;
};

}  // namespace

// Returns quietly when the font passes. Only a Fault is translated; another exception, such as a
// failed allocation, goes on to the caller as it is.
void checkFontTables(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    try {
        FontCheck(bytes).run();
    } catch (const Fault& f) {
        throw AssetError(name, "damaged font: " + f.what);
    }
}

}  // namespace engine
