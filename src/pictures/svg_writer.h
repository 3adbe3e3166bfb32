// The one SVG writer of the pictures: elements and attributes written the
// same way everywhere, numbers with at most two decimals, text escaped for
// XML; the document is text in memory (the host writes the files).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace korval::pictures {

// Text made safe for XML character data and attribute values: markup
// characters escaped, control characters and invalid UTF-8 replaced by '?'.
std::string xmlEscape(std::string_view text);

// A coordinate or size: two decimals at most, no trailing zeros, no "-0";
// a value that is not finite is written as 0 (a picture must stay readable).
std::string svgNumber(double v);

// The estimated width of text in a sans-serif face of the given size, in the
// same units; rounded up, so that boxes built from it do not undershoot.
double textWidth(std::string_view text, double size, bool bold = false);

// One attribute: a name and its value, text escaped when written.
struct SvgAttr {
    SvgAttr(const char* n, std::string v) : name(n), value(std::move(v)) {}
    SvgAttr(const char* n, const char* v) : name(n), value(v) {}
    SvgAttr(const char* n, double v) : name(n), value(svgNumber(v)) {}
    SvgAttr(const char* n, int v) : name(n), value(std::to_string(v)) {}
    const char* name;
    std::string value;
};
using SvgAttrs = std::initializer_list<SvgAttr>;

class SvgWriter {
public:
    // <tag attrs>, to be closed by end().
    void begin(std::string_view tag, SvgAttrs attrs = {});
    void end(std::string_view tag);
    // <tag attrs/>
    void empty(std::string_view tag, SvgAttrs attrs);
    // <tag attrs>text</tag>
    void text(std::string_view tag, SvgAttrs attrs, std::string_view content);
    // <tag attrs><title>tip</title></tag>: a shape with a tooltip.
    void withTip(std::string_view tag, SvgAttrs attrs, std::string_view tip);
    // Attributes built at run time (a list whose length depends on data).
    void empty(std::string_view tag, const std::vector<SvgAttr>& attrs);
    void text(std::string_view tag, const std::vector<SvgAttr>& attrs, std::string_view content);

    // The whole document: XML declaration, the svg element of the given size
    // with a white background, its title, defs (already SVG), then the body.
    std::string document(double width, double height, std::string_view title, std::string_view defs) const;

    const std::string& body() const { return out_; }

private:
    void open(std::string_view tag, const SvgAttr* first, std::size_t count);
    std::string out_;
};

}  // namespace korval::pictures
