/*
 * Tests TRequestEnvelope, which parses a request's XML once in its constructor and then answers by
 * position. Type gives the root's type attribute. ChildCount, HasChild, ChildText and ChildInteger
 * address the root's child nodes by zero-based index. A parse failure and an index out of range
 * both surface as ERequestError. The tables fix which nodes take a position, how text and numbers
 * are read, and that entity declarations and deep nesting stay bounded.
 */
#include "RequestEnvelopeUnit.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {
// Children lists the expected text of each position, so its size is also the expected ChildCount.
struct TEnvelopeCase {
    const char* Name;
    std::string Xml;
    std::string Type;
    std::vector<std::string> Children; // text of every position, in order
};
} // namespace

// Every node under the root except text made only of blanks takes a position: elements, comments,
// CDATA, processing instructions and loose text. A node's text is its content with references
// resolved and CDATA merged. Surrounding blanks are kept, but a value that is all blanks reads as
// empty. Type is trimmed of blanks and control characters at both ends only.
TEST(RequestEnvelopeTest, TypeAndChildrenByPosition) {
    const std::vector<TEnvelopeCase> cases = {
        {"root of any name",
         R"(<DoorRequest type="ReadMemberCard"><a>0</a><b>1</b></DoorRequest>)",
         "ReadMemberCard",
         {"0", "1"}},
        {"declaration before the root", "<?xml version=\"1.0\"?>\n<R type=\"X\"><a>1</a></R>", "X", {"1"}},
        {"type trimmed of blanks and controls",
         "<R type=\" \t ReadMemberCard \x01\"/>",
         "ReadMemberCard",
         {}},
        {"inner blanks of the type stay", R"(<R type="Read MemberCard"/>)", "Read MemberCard", {}},
        {"no type", "<R><a/></R>", "", {""}},
        {"blank text between children takes no position",
         "<R type=\"X\">\r\n  <a>1</a>\n\t<b>2</b>\n</R>",
         "X",
         {"1", "2"}},
        {"comment takes a position",
         "<R type=\"X\"><a>1</a><!-- note --><b>2</b></R>",
         "X",
         {"1", " note ", "2"}},
        {"cdata and pi take positions",
         "<R type=\"X\"><![CDATA[c]]><?pi data?><a>1</a></R>",
         "X",
         {"c", "data", "1"}},
        {"non-blank text takes a position",
         "<R type=\"X\"><a>1</a> loose <b>2</b></R>",
         "X",
         {"1", " loose ", "2"}},
        {"blanks around a value stay", "<R type=\"X\"><a>  M 1  </a></R>", "X", {"  M 1  "}},
        {"blank value is empty", "<R type=\"X\"><a>   </a><b/><c></c></R>", "X", {"", "", ""}},
        {"references resolved", "<R type=\"X\"><a>a&amp;b&lt;&#x5199;&#21345;</a></R>", "X", {"a&b<写卡"}},
        {"cdata inside a child", "<R type=\"X\"><a>x<![CDATA[<y>]]>z</a></R>", "X", {"x<y>z"}},
        {"chinese text", "<R type=\"X\"><a>写卡</a></R>", "X", {"写卡"}},
    };
    for (const auto& c : cases) {
        TRequestEnvelope envelope(c.Xml);
        EXPECT_EQ(envelope.Type(), c.Type) << c.Name;
        ASSERT_EQ(envelope.ChildCount(), c.Children.size()) << c.Name;
        for (size_t i = 0; i < c.Children.size(); ++i)
            EXPECT_EQ(envelope.ChildText(i), c.Children[i]) << c.Name << " position " << i;
        // One past the last position is checked both ways: HasChild is false, and ChildText throws
        // instead of returning empty text.
        EXPECT_FALSE(envelope.HasChild(c.Children.size())) << c.Name;
        EXPECT_THROW(envelope.ChildText(c.Children.size()), ERequestError) << c.Name;
    }
}

// ChildInteger reads a 32-bit signed decimal with an optional sign. It returns nullopt for
// anything else, including prefixed forms, a leading blank, a fraction, empty text and 2147483648,
// one past the int32 maximum. Only a missing position throws.
TEST(RequestEnvelopeTest, IntegerValuesAreDecimal) {
    const std::vector<std::pair<std::string, std::optional<int32_t>>> cases = {
        {"1", 1},
        {"0", 0},
        {"-1", -1},
        {"+11", 11},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"x", std::nullopt},
        {"0x10", std::nullopt},
        {"$10", std::nullopt},
        {" 1", std::nullopt},
        {"", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        TRequestEnvelope envelope("<R type=\"X\"><a>" + text + "</a></R>");
        EXPECT_EQ(envelope.ChildInteger(0), value) << "'" << text << "'";
    }
    TRequestEnvelope empty("<R type=\"X\"/>");
    EXPECT_THROW(empty.ChildInteger(0), ERequestError);
}

// Empty text, text with no root element, an unclosed or mismatched tag, and an unquoted attribute
// value all make the constructor throw.
TEST(RequestEnvelopeTest, TextThatIsNoDocumentIsRefused) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"plain text", "hello"},
        {"unclosed root", "<R type=\"X\"><a>1</a>"},
        {"mismatched tags", "<R type=\"X\"><a>1</b></R>"},
        {"comment only", "<!-- nothing -->"},
        {"bad attribute", "<R type=X/>"},
    };
    for (const auto& [name, xml] : cases)
        EXPECT_THROW(TRequestEnvelope{xml}, ERequestError) << name;
}

TEST(RequestEnvelopeTest, HostileDocumentsStayBounded) {
    // Entities are never expanded and nothing outside the text is fetched.
    const std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
        "<R type=\"X\"><a>&c;</a></R>";
    // The three entity levels would expand to 10 × 10 × 10 = 1000 characters, but the child keeps
    // the reference as written.
    TRequestEnvelope expanded(bomb);
    EXPECT_EQ(expanded.ChildText(0), "&c;");

    // A reference to an external entity likewise stays as its literal text in the child.
    TRequestEnvelope external(
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><R type=\"X\"><a>&x;</a></R>");
    EXPECT_EQ(external.ChildText(0), "&x;");

    // 100000 nested d elements form one child of the root whose text is empty, since no level
    // holds text; the constructor must not throw on the depth.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<d>";
    for (int i = 0; i < 100000; ++i)
        deep += "</d>";
    TRequestEnvelope nested(deep);
    EXPECT_EQ(nested.ChildCount(), 1u);
    EXPECT_EQ(nested.ChildText(0), "");
}
