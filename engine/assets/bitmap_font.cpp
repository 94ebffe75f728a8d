// BMFont text-format parser and the bitmap-font text layout.
#include "engine/assets/bitmap_font.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

#include "engine/assets/assets.h"

namespace engine {

namespace {

// Metrics beyond this are refused: no real font comes near, and it keeps layout sums sane.
constexpr long kMaxMetric = 1 << 16;
// Page ids run 0 to 255 because of this limit, which also bounds how far a single "page" line can
// make the parser grow its page list.
constexpr int kMaxPages = 256;

// Both views point into the font file's text, so a Pair must not be kept after that text is gone.
// Parsing copies out what it keeps, such as the page file names.
struct Pair {
    std::string_view key;
    std::string_view value;
};

// Made afresh for each line, so that every fault found in it is reported with the file name and
// line number. It keeps a reference to the file name, which has to outlive it.
class LineParser {
  public:
    LineParser(const std::string& file, int lineNo) : file_(file), lineNo_(lineNo) {}

    AssetError error(const std::string& what) const {
        return AssetError(file_, "line " + std::to_string(lineNo_) + ": " + what);
    }

    // Splits "key=value key="quoted value" ..." into pairs.
    std::vector<Pair> pairs(std::string_view rest) const {
        std::vector<Pair> out;
        std::size_t i = 0;
        auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
        while (i < rest.size()) {
            while (i < rest.size() && isSpace(rest[i])) ++i;
            // Reached after trailing blanks: they end the line without being taken for a key that
            // has no value.
            if (i >= rest.size()) break;
            const std::size_t keyStart = i;
            while (i < rest.size() && rest[i] != '=' && !isSpace(rest[i])) ++i;
            if (i >= rest.size() || rest[i] != '=')
                throw error("expected key=value, found \"" +
                            std::string(rest.substr(keyStart, i - keyStart)) + "\"");
            const std::string_view key = rest.substr(keyStart, i - keyStart);
            ++i;  // '='
            std::string_view value;
            // Quotes let a value hold spaces, as in file="my font.png". There is no escape
            // character: the next quote ends the value, and the quotes themselves are left out of
            // the view.
            if (i < rest.size() && rest[i] == '"') {
                const std::size_t close = rest.find('"', i + 1);
                if (close == std::string_view::npos)
                    throw error("unterminated quoted value of \"" + std::string(key) + "\"");
                value = rest.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                const std::size_t start = i;
                while (i < rest.size() && !isSpace(rest[i])) ++i;
                value = rest.substr(start, i - start);
            }
            out.push_back({key, value});
        }
        return out;
    }

    // Reads the whole value as a decimal number between lo and hi, both included. Letting the
    // caller pass the range means that the narrowing casts to int in BitmapFont::parse cannot lose
    // anything.
    long number(const Pair& p, long lo, long hi) const {
        long v = 0;
        const char* begin = p.value.data();
        const char* end = begin + p.value.size();
        auto [ptr, ec] = std::from_chars(begin, end, v);
        // from_chars stops at the first character it cannot use, so comparing ptr with end is what
        // refuses "12px" or "3.5". A number too big for a long sets ec and is refused here too,
        // before v is compared with the range.
        if (ec != std::errc() || ptr != end || p.value.empty())
            throw error("\"" + std::string(p.key) + "\" must be a whole number, not \"" +
                        std::string(p.value) + "\"");
        if (v < lo || v > hi)
            throw error("\"" + std::string(p.key) + "\" = " + std::to_string(v) + " is out of range " +
                        std::to_string(lo) + ".." + std::to_string(hi));
        return v;
    }

  private:
    const std::string& file_;
    int lineNo_;
};

}  // namespace

// Turns UTF-8 into codepoints without ever failing: whatever is malformed becomes U+FFFD, one byte
// at a time. E2 82 AC gives U+20AC, while E2 82 41 gives U+FFFD, U+FFFD, "A", so a broken sequence
// does not swallow the good letter after it.
std::vector<char32_t> decodeUtf8(const std::string& text) {
    std::vector<char32_t> out;
    // Each codepoint pushed uses up at least one byte, so the byte count is enough room for the
    // result.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07;
        } else {
            // A continuation byte with no lead byte before it, or a byte from F8 up, which starts
            // no valid sequence.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            // The bounds test comes first, so a sequence cut off by the end of the text is marked
            // bad without reading past it.
            if (i + static_cast<std::size_t>(k) >= n || (s[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // The smallest codepoint that needs each number of extra bytes. Anything lower is an
        // overlong form: C0 AF would decode to 2F, which is below 80 and so is refused. The same
        // test turns away surrogates and values past 10FFFF.
        static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            // Steps over the lead byte alone, so the bytes after it are looked at again as
            // possible starts.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Goes through the text line by line, filling the font's tables, then checks what can be judged
// only once all lines are known: page list, declared counts, and the page of each glyph. It
// records the names of the page files but loads no texture, so checkGlyphsInsidePages has to wait
// until the pages are there.
std::shared_ptr<BitmapFont> BitmapFont::parse(const std::string& fileName, const std::string& text) {
    if (text.rfind("BMF", 0) == 0)
        throw AssetError(fileName, "binary BMFont files are not supported (use the text format)");
    auto font = std::make_shared<BitmapFont>();
    bool haveCommon = false;
    // Stays at -1 when the file declares no page count, and the comparison at the end is then
    // skipped. The two counts below work the same way.
    long declaredPages = -1;
    std::vector<std::string> pages;
    std::vector<bool> pageSeen;
    // The "chars count=" and "kernings count=" lines, checked against the lines that follow, so a
    // truncated file is refused instead of losing letters.
    long declaredChars = -1, declaredKernings = -1;
    long charLines = 0, kerningLines = 0;

    std::size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string_view line(text.data() + pos, nl - pos);
        // No line end was found, so this is the last line and may have been cut in the middle of a
        // number: "xadvance=12" could be what is left of "xadvance=120", and would parse without
        // complaint.
        const bool unterminated = nl == text.size();
        pos = nl + 1;
        ++lineNo;
        // Files with CRLF line ends leave a carriage return here, which would otherwise become
        // part of the last value and make number() refuse it.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t t = 0;
        while (t < line.size() && (line[t] == ' ' || line[t] == '\t')) ++t;
        std::size_t tagEnd = t;
        while (tagEnd < line.size() && line[tagEnd] != ' ' && line[tagEnd] != '\t') ++tagEnd;
        const std::string_view tag = line.substr(t, tagEnd - t);
        // Blank lines are passed over before the cut-off test, so spaces after the final line end
        // do no harm.
        if (tag.empty()) continue;
        const LineParser lp(fileName, lineNo);
        if (unterminated) throw lp.error("the last line is cut short (no line end): is the file truncated?");
        const bool known = tag == "common" || tag == "page" || tag == "char" || tag == "kerning" ||
                           tag == "chars" || tag == "kernings";
        // Skipped before the line is split into pairs, so an unknown line may have any syntax at
        // all.
        if (!known) continue;  // info and extensions carry nothing the layout needs
        const std::vector<Pair> pairs = lp.pairs(line.substr(tagEnd));

        if (tag == "chars" || tag == "kernings") {
            for (const Pair& p : pairs)
                if (p.key == "count")
                    (tag == "chars" ? declaredChars : declaredKernings) = lp.number(p, 0, 0x110000);
        } else if (tag == "common") {
            haveCommon = true;
            for (const Pair& p : pairs) {
                if (p.key == "lineHeight")
                    font->lineHeight_ = static_cast<int>(lp.number(p, 1, kMaxMetric));
                else if (p.key == "base")
                    font->base_ = static_cast<int>(lp.number(p, -kMaxMetric, kMaxMetric));
                else if (p.key == "pages")
                    declaredPages = lp.number(p, 1, kMaxPages);
            }
            if (font->lineHeight_ <= 0) throw lp.error("\"common\" needs a lineHeight");
        } else if (tag == "page") {
            long id = -1;
            std::string file;
            bool haveFile = false;
            for (const Pair& p : pairs) {
                if (p.key == "id")
                    id = lp.number(p, 0, kMaxPages - 1);
                else if (p.key == "file")
                    file = std::string(p.value), haveFile = true;
            }
            if (id < 0) throw lp.error("\"page\" needs an id");
            if (!haveFile || file.empty()) throw lp.error("\"page\" needs a file");
            const auto index = static_cast<std::size_t>(id);
            // Pages may come in any order. If id 2 comes first, the list grows to three entries
            // with 0 and 1 marked as not seen; a gap still open at the end is reported after the
            // loop.
            if (index >= pages.size()) pages.resize(index + 1), pageSeen.resize(index + 1, false);
            if (pageSeen[index]) throw lp.error("page " + std::to_string(id) + " given twice");
            pages[index] = file;
            pageSeen[index] = true;
        } else if (tag == "char") {
            BitmapGlyph g;
            bool haveId = false;
            for (const Pair& p : pairs) {
                if (p.key == "id")
                    g.id = static_cast<int>(lp.number(p, 0, 0x10FFFF)), haveId = true;
                else if (p.key == "x")
                    g.x = static_cast<int>(lp.number(p, 0, kMaxMetric));
                else if (p.key == "y")
                    g.y = static_cast<int>(lp.number(p, 0, kMaxMetric));
                else if (p.key == "width")
                    g.width = static_cast<int>(lp.number(p, 0, kMaxMetric));
                else if (p.key == "height")
                    g.height = static_cast<int>(lp.number(p, 0, kMaxMetric));
                else if (p.key == "xoffset")
                    g.xoffset = static_cast<int>(lp.number(p, -kMaxMetric, kMaxMetric));
                else if (p.key == "yoffset")
                    g.yoffset = static_cast<int>(lp.number(p, -kMaxMetric, kMaxMetric));
                else if (p.key == "xadvance")
                    g.xadvance = static_cast<int>(lp.number(p, -kMaxMetric, kMaxMetric));
                else if (p.key == "page")
                    g.page = static_cast<int>(lp.number(p, 0, kMaxPages - 1));
            }
            if (!haveId) throw lp.error("\"char\" needs an id");
            // Counts lines, not distinct ids, since that is what "chars count" is compared with. A
            // repeated id adds to the count while its later line replaces the earlier glyph.
            ++charLines;
            font->glyphs_[g.id] = g;
        } else {  // kerning
            long first = -1, second = -1, amount = 0;
            for (const Pair& p : pairs) {
                if (p.key == "first")
                    first = lp.number(p, 0, 0x10FFFF);
                else if (p.key == "second")
                    second = lp.number(p, 0, 0x10FFFF);
                else if (p.key == "amount")
                    amount = lp.number(p, -kMaxMetric, kMaxMetric);
            }
            if (first < 0 || second < 0) throw lp.error("\"kerning\" needs first and second");
            ++kerningLines;
            // The key is ordered: the amount for "A" then "V" says nothing about "V" then "A". A
            // pair given again takes its last amount.
            font->kernings_[{static_cast<int>(first), static_cast<int>(second)}] = static_cast<int>(amount);
        }
    }

    if (!haveCommon) throw AssetError(fileName, "no \"common\" line (not a BMFont text file?)");
    if (pages.empty()) throw AssetError(fileName, "no \"page\" line");
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (!pageSeen[i]) throw AssetError(fileName, "page " + std::to_string(i) + " is missing");
    if (declaredPages > 0 && static_cast<std::size_t>(declaredPages) != pages.size())
        throw AssetError(fileName, "\"common\" declares " + std::to_string(declaredPages) + " pages but " +
                                       std::to_string(pages.size()) + " are listed");
    if (font->glyphs_.empty()) throw AssetError(fileName, "no \"char\" lines");
    if (declaredChars >= 0 && declaredChars != charLines)
        throw AssetError(fileName, "\"chars count=" + std::to_string(declaredChars) + "\" but " +
                                       std::to_string(charLines) +
                                       " char lines follow (is the file truncated?)");
    if (declaredKernings >= 0 && declaredKernings != kerningLines)
        throw AssetError(fileName, "\"kernings count=" + std::to_string(declaredKernings) + "\" but " +
                                       std::to_string(kerningLines) +
                                       " kerning lines follow (is the file truncated?)");
    // Left until every line is read, as a "char" line may stand before the "page" line it refers
    // to.
    for (const auto& [id, g] : font->glyphs_)
        if (static_cast<std::size_t>(g.page) >= pages.size())
            throw AssetError(fileName, "char " + std::to_string(id) + " is on page " +
                                           std::to_string(g.page) + ", which is not listed");
    // Moved last, because the checks above still need the list.
    font->pageFiles_ = std::move(pages);
    return font;
}

// Needs the page textures to be in place already. A glyph may touch the page's edge: x=200 with
// width=56 fits a page 256 wide, width=57 does not.
void BitmapFont::checkGlyphsInsidePages(const std::string& fileName) const {
    for (const auto& [id, g] : glyphs_) {
        // Glyphs without area, such as a space, are never drawn by layout, so where they claim to
        // lie does not matter.
        if (g.width == 0 || g.height == 0) continue;
        const std::size_t page = static_cast<std::size_t>(g.page);
        if (page >= pages.size() || !pages[page])
            throw AssetError(fileName, "char " + std::to_string(id) + " has no page");
        const Texture& tex = *pages[page];
        if (static_cast<long>(g.x) + g.width > tex.width || static_cast<long>(g.y) + g.height > tex.height)
            throw AssetError(fileName, "char " + std::to_string(id) + " lies outside its page \"" + tex.name +
                                           "\" of " + std::to_string(tex.width) + "x" +
                                           std::to_string(tex.height) + " pixels");
    }
}

// Gives a pointer into the font's own table, or null for a codepoint the font lacks; append relies
// on the null to skip such characters.
const BitmapGlyph* BitmapFont::glyph(int codepoint) const {
    auto it = glyphs_.find(codepoint);
    return it == glyphs_.end() ? nullptr : &it->second;
}

// A pair the file does not list needs no adjustment, hence 0 and not an error.
int BitmapFont::kerning(int first, int second) const {
    auto it = kernings_.find({first, second});
    return it == kernings_.end() ? 0 : it->second;
}

namespace {

// A line being laid out: the known glyphs' codepoints, and the pen advance after them.
struct Line {
    // Holds only codepoints for which glyph() gave a result, which is why layout can use that
    // result without testing it.
    std::vector<int> cps;
    float width = 0;
};

// Appends the codepoints [begin, end) to `line`, skipping those the font lacks.
void append(const BitmapFont& font, Line& line, const char32_t* begin, const char32_t* end) {
    for (const char32_t* p = begin; p != end; ++p) {
        const int cp = static_cast<int>(*p);
        const BitmapGlyph* g = font.glyph(cp);
        if (!g) continue;
        // Kerning is taken against the last glyph kept, so a skipped character does not separate
        // its neighbours: with "?" missing from the font, "A?V" is kerned as "AV".
        if (!line.cps.empty()) line.width += static_cast<float>(font.kerning(line.cps.back(), cp));
        line.width += static_cast<float>(g->xadvance);
        line.cps.push_back(cp);
    }
}

// Breaks one paragraph between words into the fewest lines within `maxLineWidth` (a word wider
// than that stands on a line of its own), and among the ways to do so picks the one whose widest
// line is narrowest: "20 ARROWS - DON'T HIT / STUFF" becomes "20 ARROWS - / DON'T HIT STUFF",
// with no word left alone on the last line when a balanced break exists.
void breakBalanced(const BitmapFont& font, const char32_t* para, const char32_t* paraEnd, float maxLineWidth,
                   std::vector<Line>& out) {
    // Words: the text between single spaces (so runs of spaces keep their empty words).
    std::vector<std::pair<const char32_t*, const char32_t*>> words;
    // An empty paragraph still gives one empty word, so there is at least one word and a blank
    // line in the text stays a line in the layout.
    for (const char32_t* p = para;;) {
        const char32_t* wordEnd = p;
        while (wordEnd != paraEnd && *wordEnd != U' ') ++wordEnd;
        words.emplace_back(p, wordEnd);
        if (wordEnd == paraEnd) break;
        p = wordEnd + 1;
    }
    const std::size_t n = words.size();
    // width[i][j]: words i..j on one line; infinite when that is too wide for more than one word.
    constexpr float kNoFit = std::numeric_limits<float>::infinity();
    std::vector<std::vector<float>> width(n, std::vector<float>(n, kNoFit));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i; j < n; ++j) {
            // Measured over the real run of text from word i to word j, so the spaces and the
            // kerning across them count exactly as they will when the line is laid out.
            Line l;
            append(font, l, words[i].first, words[j].second);
            // Stops at the first word that does not fit and leaves the longer runs as kNoFit. One
            // word alone is accepted at any width, so setting each word on its own line is always
            // possible and the search below always finds an answer.
            if (j > i && l.width > maxLineWidth) break;
            width[i][j] = l.width;
        }
    // best[k][j]: the narrowest widest line setting the first j words on k lines; from[k][j]: where
    // the last of those lines starts.
    std::vector<std::vector<float>> best(n + 1, std::vector<float>(n + 1, kNoFit));
    std::vector<std::vector<std::size_t>> from(n + 1, std::vector<std::size_t>(n + 1, 0));
    // No words on no lines: the one starting point from which the other entries are built.
    best[0][0] = 0;
    std::size_t lineCount = 0;
    // Tries one line, then two, and stops at the first count that holds all words. With four words
    // 30 wide, spaces of 10 and a limit of 110, one line (150) fails. Two lines can break after
    // word 1 (110), 2 (70) or 3 (110), so 70 wins and the words are split two and two.
    for (std::size_t k = 1; k <= n && lineCount == 0; ++k) {
        for (std::size_t j = 1; j <= n; ++j)
            for (std::size_t i = k - 1; i < j; ++i) {
                // Without this, two infinite widths would compare as equal below and record a
                // break that does not fit.
                if (best[k - 1][i] == kNoFit || width[i][j - 1] == kNoFit) continue;
                const float widest = std::max(best[k - 1][i], width[i][j - 1]);
                // On a tie the later start wins: the earlier lines keep more words, as greedy
                // breaking would.
                if (widest <= best[k][j]) {
                    best[k][j] = widest;
                    from[k][j] = i;
                }
            }
        if (best[k][n] != kNoFit) lineCount = k;
    }
    std::vector<std::size_t> starts(lineCount);
    // Walks back from the last line: from[k][j] is where line k starts, and also the number of
    // words left for the lines before it. In the example above, from[2][4] = 2 and from[1][2] = 0
    // give the starts 0 and 2. j must be updated before k is lowered, as it reads the entry for
    // the current line.
    for (std::size_t k = lineCount, j = n; k > 0; j = from[k][j], --k) starts[k - 1] = from[k][j];
    for (std::size_t k = 0; k < lineCount; ++k) {
        // A line ends one word before the next one starts. The space at the break falls between
        // the two ranges, so it adds to neither line's width.
        const std::size_t last = (k + 1 < lineCount ? starts[k + 1] : n) - 1;
        Line line;
        append(font, line, words[starts[k]].first, words[last].second);
        out.push_back(std::move(line));
    }
}

}  // namespace

// Works in two passes: first it breaks the text into lines and measures them, then it places the
// glyphs, since alignment and height depend on all the lines. Positions have y pointing up, with
// the block's bottom left corner at 0,0. A maxLineWidth of 0 or less breaks at line ends in the
// text only.
TextLayout BitmapFont::layout(const std::string& text, float maxLineWidth, TextAlign align) const {
    const std::vector<char32_t> cps = decodeUtf8(text);
    std::vector<Line> lines;

    std::size_t start = 0;
    while (true) {
        std::size_t end = start;
        while (end < cps.size() && cps[end] != U'\n') ++end;
        const char32_t* para = cps.data() + start;
        const char32_t* paraEnd = cps.data() + end;
        if (maxLineWidth <= 0) {
            Line line;
            append(*this, line, para, paraEnd);
            lines.push_back(std::move(line));
        } else {
            breakBalanced(*this, para, paraEnd, maxLineWidth, lines);
        }
        // Tested after the line is added, so empty text gives one empty line and "A\n" gives two,
        // the second empty.
        if (end >= cps.size()) break;
        start = end + 1;
    }

    TextLayout out;
    out.lineCount = static_cast<int>(lines.size());
    float widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    const float lh = static_cast<float>(lineHeight_);
    out.size = Size(widest, lh * static_cast<float>(lines.size()));
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        // Lines are aligned within the widest line, not within maxLineWidth. If the widest is 200,
        // a line of 120 starts at 40 when centred and at 80 when set right.
        float pen = 0;
        if (align == TextAlign::Center)
            pen = (widest - l.width) * 0.5f;
        else if (align == TextAlign::Right)
            pen = widest - l.width;
        // The first line is at the top, where y is greatest: three lines of height 40 have their
        // tops at 120, 80 and 40.
        const float lineTop = out.size.height - lh * static_cast<float>(li);
        for (std::size_t i = 0; i < l.cps.size(); ++i) {
            const BitmapGlyph& g = *glyph(l.cps[i]);
            // Adds kerning and advance just as append did, so the glyphs take up the width that
            // was used for breaking and aligning.
            if (i > 0) pen += static_cast<float>(kerning(l.cps[i - 1], l.cps[i]));
            if (g.width > 0 && g.height > 0) {
                LaidOutGlyph lg;
                // The file measures yoffset downwards from the line's top, so it is subtracted
                // here. With the line's top at 120, yoffset 5 and height 30, the glyph reaches
                // from 85 to 115.
                const float top = lineTop - static_cast<float>(g.yoffset);
                lg.dest = Rect(pen + static_cast<float>(g.xoffset), top - static_cast<float>(g.height),
                               static_cast<float>(g.width), static_cast<float>(g.height));
                // Kept in the page's own pixels as the file gives them; only dest is turned to y
                // pointing up.
                lg.src = Rect(static_cast<float>(g.x), static_cast<float>(g.y), static_cast<float>(g.width),
                              static_cast<float>(g.height));
                lg.page = g.page;
                out.glyphs.push_back(lg);
            }
            // Outside the test for area, so a space still moves the pen.
            pen += static_cast<float>(g.xadvance);
        }
    }
    return out;
}

}  // namespace engine
