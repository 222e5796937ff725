/*
 * Parses a request once into a pugixml document and indexes the root's children by position,
 * skipping blank text, so handlers read fields by their order rather than their names. The
 * constructor builds the index. Type, ChildCount, ChildText and ChildInteger only read it.
 */
#include "RequestEnvelopeUnit.h"

#include "IntegerTextUnit.h"

#include <pugixml.hpp>
#include <vector>

namespace {

// A string is blank when every byte is a space or control character (code 32 or below), so an
// empty string is blank. Bytes of multibyte UTF-8 are above 127 and count as content.
bool IsBlankText(const char* text) {
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) > 32)
            return false;
    return true;
}

// Elements, comments, CDATA, processing instructions and non-blank text take positions.
bool TakesPosition(const pugi::xml_node& node) {
    switch (node.type()) {
    case pugi::node_element:
    case pugi::node_comment:
    case pugi::node_cdata:
    case pugi::node_pi:
        return true;
    case pugi::node_pcdata:
        return !IsBlankText(node.value());
    default:
        return false;
    }
}

} // namespace

// Children holds handles into Document, so each handle is usable only while this TImpl still owns
// the document.
struct TRequestEnvelope::TImpl {
    pugi::xml_document Document;
    pugi::xml_node Root;
    std::vector<pugi::xml_node> Children;
};

TRequestEnvelope::TRequestEnvelope(const std::string& text) : FImpl(std::make_unique<TImpl>()) {
    // No DOCTYPE processing and no entities but the predefined ones and character references.
    const unsigned flags = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;
    pugi::xml_parse_result result =
        FImpl->Document.load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8);
    if (!result)
        throw ERequestError(std::string("request is not well-formed XML: ") + result.description());
    FImpl->Root = FImpl->Document.document_element();
    if (!FImpl->Root)
        throw ERequestError("request has no root element");
    // Only direct children are indexed, and whitespace between them is skipped: "<R> <a/>
    // <b/></R>" puts a at position 0 and b at position 1.
    for (pugi::xml_node child : FImpl->Root.children())
        if (TakesPosition(child))
            FImpl->Children.push_back(child);
}

TRequestEnvelope::~TRequestEnvelope() = default;

std::string TRequestEnvelope::Type() const {
    std::string type = FImpl->Root.attribute("type").value();
    size_t begin = 0, end = type.size();
    while (begin < end && static_cast<unsigned char>(type[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(type[end - 1]) <= 32)
        --end;
    return type.substr(begin, end - begin);
}

size_t TRequestEnvelope::ChildCount() const {
    return FImpl->Children.size();
}

std::string TRequestEnvelope::ChildText(size_t position) const {
    if (position >= FImpl->Children.size())
        throw ERequestError("request has no child at position " + std::to_string(position));
    const pugi::xml_node& node = FImpl->Children[position];
    std::string text;
    // An element's text joins its direct text and CDATA children and ignores nested elements, so
    // "<a>1<b>2</b>3</a>" reads "13".
    if (node.type() == pugi::node_element) {
        for (pugi::xml_node part : node.children())
            if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata)
                text += part.value();
    } else {
        text = node.value();
    }
    return IsBlankText(text.c_str()) ? std::string() : text;
}

std::optional<int32_t> TRequestEnvelope::ChildInteger(size_t position) const {
    return TryStrToIntDecimal(ChildText(position));
}
