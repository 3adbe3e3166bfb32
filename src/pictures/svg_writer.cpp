/*
 * Builds SVG text in memory: xmlEscape makes any text fit for XML, svgNumber formats coordinates,
 * textWidth estimates label widths, and SvgWriter appends elements to one body string. Every
 * element method goes through open, which writes the tag and its escaped attributes and leaves the
 * tag open; each caller then closes it its own way. document() wraps the finished body with the
 * declaration, the svg root, a title, defs and a white background.
 */
#include "svg_writer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace korval::pictures {

// Walks the text byte by byte. An ASCII byte is escaped, or replaced if it is a control character.
// A lead byte starts a candidate UTF-8 sequence, which is copied whole only if it is valid;
// otherwise one '?' replaces just that byte and the scan resumes at the next byte.
std::string xmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                case '\'': out += "&apos;"; break;
                // Tab, LF and CR are below 0x20 too, so they also become '?'.
                default: out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // A well-formed UTF-8 sequence of a character XML allows passes whole.
        std::size_t len = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 && c < 0xf0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
        // A sequence that would run past the end fails here, as do lead bytes 0xc0, 0xc1 and 0xf5
        // and up, which get len 0.
        bool ok = len > 0 && i + len <= n;
        // Keeps the lead byte's payload bits (5, 4 or 3 of them), and the loop shifts in six bits
        // per continuation byte; e.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        unsigned long cp = len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
        for (std::size_t k = 1; ok && k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xc0) != 0x80) ok = false;
            cp = (cp << 6) | (d & 0x3f);
        }
        if (ok) {
            // Two-byte overlongs are already excluded by the lead range starting at 0xc2, so only
            // three- and four-byte forms are checked.
            bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
            // Rejects surrogates, U+FFFE, U+FFFF and anything above U+10FFFF; e.g. F4 90 80 80
            // decodes to 0x110000.
            bool invalid = (cp >= 0xd800 && cp <= 0xdfff) || cp == 0xfffe || cp == 0xffff || cp > 0x10ffff;
            ok = !overlong && !invalid;
        }
        if (ok) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            // Only the lead byte is replaced here. Its continuation bytes, reached next, get len
            // 0, so each of them also becomes '?'.
            out += '?';
            ++i;
        }
    }
    return out;
}

std::string svgNumber(double v) {
    if (!std::isfinite(v)) v = 0.0;
    // Large enough for the largest finite double in %.2f (309 digits plus sign and decimals), so
    // the number is never cut short.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

// Advance widths of DejaVu Sans / Helvetica-like faces, in em, rounded up.
double textWidth(std::string_view s, double size, bool bold) {
    // Sums a width in em for each character, then scales it by the size and by 1.1 for bold; e.g.
    // "10 m" at size 12 is 0.64 + 0.64 + 0.33 + 0.86 = 2.47 em, which gives 29.64.
    double w = 0.0;
    for (unsigned char c : s) {
        // A multi-byte character is counted once, through its lead byte, at the default 0.62 em.
        if (c >= 0x80 && c < 0xc0) continue;  // UTF-8 continuation byte
        double e;
        if (c >= '0' && c <= '9') e = 0.64;
        else if (c == '.' || c == ',' || c == ':' || c == ' ' || c == '\'' || c == 'i' || c == 'l' || c == ';') e = 0.33;
        else if (c == '-' || c == '(' || c == ')' || c == '/') e = 0.39;
        else if (c == '#' || c == 'M' || c == 'W' || c == 'm' || c == 'w') e = 0.86;
        else if (c >= 'A' && c <= 'Z') e = 0.72;
        else e = 0.62;
        w += e;
    }
    return w * size * (bold ? 1.1 : 1.0);
}

// Attribute values are escaped but names and the tag are written as given; the tag is left open so
// the caller adds '>', '/>' or content.
void SvgWriter::open(std::string_view tag, const SvgAttr* first, std::size_t count) {
    out_ += '<';
    out_ += tag;
    for (std::size_t k = 0; k < count; ++k) {
        out_ += ' ';
        out_ += first[k].name;
        out_ += "=\"";
        out_ += xmlEscape(first[k].value);
        out_ += '"';
    }
}

void SvgWriter::begin(std::string_view tag, SvgAttrs attrs) {
    open(tag, attrs.begin(), attrs.size());
    out_ += ">\n";
}

void SvgWriter::end(std::string_view tag) {
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
}

void SvgWriter::empty(std::string_view tag, SvgAttrs attrs) {
    open(tag, attrs.begin(), attrs.size());
    out_ += "/>\n";
}

void SvgWriter::empty(std::string_view tag, const std::vector<SvgAttr>& attrs) {
    open(tag, attrs.data(), attrs.size());
    out_ += "/>\n";
}

void SvgWriter::text(std::string_view tag, SvgAttrs attrs, std::string_view content) {
    open(tag, attrs.begin(), attrs.size());
    out_ += '>';
    out_ += xmlEscape(content);
    end(tag);
}

void SvgWriter::text(std::string_view tag, const std::vector<SvgAttr>& attrs, std::string_view content) {
    open(tag, attrs.data(), attrs.size());
    out_ += '>';
    out_ += xmlEscape(content);
    end(tag);
}

// The title child is the tooltip that SVG viewers show for the shape.
void SvgWriter::withTip(std::string_view tag, SvgAttrs attrs, std::string_view tip) {
    open(tag, attrs.begin(), attrs.size());
    out_ += "><title>";
    out_ += xmlEscape(tip);
    out_ += "</title>";
    end(tag);
}

// Const and non-consuming: the body stays in the writer, so the document can be built again.
std::string SvgWriter::document(double width, double height, std::string_view title, std::string_view defs) const {
    std::string head;
    head += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The viewBox equals width and height, so one user unit is one unit of the given size.
    head += std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"") + svgNumber(width) + "\" height=\"" +
            svgNumber(height) + "\" viewBox=\"0 0 " + svgNumber(width) + " " + svgNumber(height) +
            "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n";
    head += std::string("<title>") + xmlEscape(title) + "</title>\n";
    if (!defs.empty()) {
        head += "<defs>\n";
        head += defs;
        head += "</defs>\n";
    }
    // Written before the body so that it lies behind every shape.
    head += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    std::string all;
    all.reserve(head.size() + out_.size() + 8);
    all += head;
    all += out_;
    all += "</svg>\n";
    return all;
}

}  // namespace korval::pictures
