#pragma once
// The request envelope: a root element of any name, its attribute "type", its children by position.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

class ERequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TRequestEnvelope {
public:
    // `text` is the request after its trip through the code page. Throws ERequestError when it is
    // not well-formed XML or has no root element.
    explicit TRequestEnvelope(const std::string& text);
    ~TRequestEnvelope();
    TRequestEnvelope(const TRequestEnvelope&) = delete;
    TRequestEnvelope& operator=(const TRequestEnvelope&) = delete;

    // The attribute "type" with blanks and control characters removed from both ends; "" when absent.
    std::string Type() const;

    // Positions count from 0 over the root's element children and the comments, CDATA sections,
    // processing instructions and non-blank texts among them; blank text takes no position.
    size_t ChildCount() const;
    bool HasChild(size_t position) const { return position < ChildCount(); }
    // The node's text with references resolved and blanks kept; "" when blank or empty.
    // Throws ERequestError when the position does not exist.
    std::string ChildText(size_t position) const;
    // The child's text as a decimal integer; nullopt when it is not one. Throws when the position is missing.
    std::optional<int32_t> ChildInteger(size_t position) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
