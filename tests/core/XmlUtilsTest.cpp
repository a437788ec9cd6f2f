/*
 * Tests ReadIntegerNode on small documents parsed with pugixml. It returns the integer in the
 * first direct child element with the given name, or the default when there is no such element or
 * it is fully empty. Otherwise, text that is not an integer raises EConvertError quoting that
 * text, and an element with attributes or child elements quotes an empty text.
 */
#include "core/XmlUtils.h"

#include "core/Errors.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlUtilsTest, ReadIntegerNode)
{
    const struct
    {
        const char* Xml;
        int Expected;
    } cases[] = {
        { "<v><Build>17</Build></v>", 17 }, { "<v><Build>-3</Build></v>", -3 },
        { "<v><Build>\n  42\n</Build></v>", 42 }, { "<v><Build>5</Build><Build>6</Build></v>", 5 }, // the first one
        { "<v><Other>5</Other></v>", 99 }, // missing
        { "<v><build>5</build></v>", 99 }, // names are case-sensitive
        { "<v><Build/></v>", 99 }, // empty
        { "<v><Build></Build></v>", 99 }, { "<v><?Build 5?></v>", 99 }, // not an element
        { "<v><x><Build>5</Build></x></v>", 99 }, // only direct children count
    };
    for (const auto& c : cases) {
        pugi::xml_document doc;
        // parse_pi keeps processing instructions as nodes, so the <?Build 5?> case really checks
        // that non-elements are skipped.
        ASSERT_TRUE(doc.load_string(c.Xml, pugi::parse_default | pugi::parse_pi)) << c.Xml;
        EXPECT_EQ(ReadIntegerNode(doc.child("v"), "Build", 99), c.Expected) << c.Xml;
    }
}

TEST(XmlUtilsTest, ReadIntegerNodeRaisesForTextThatIsNotAnInteger)
{
    const struct
    {
        const char* Xml;
        const char* Message;
    } cases[] = {
        { "<v><Build>abc</Build></v>", "'abc' is not a valid integer value" },
        { "<v><Build>1.5</Build></v>", "'1.5' is not a valid integer value" },
        { "<v><Build>1 2</Build></v>", "'1 2' is not a valid integer value" },
        { "<v><Build a=\"1\"/></v>", "'' is not a valid integer value" }, // not empty: it has an attribute
        { "<v><Build><x/></Build></v>", "'' is not a valid integer value" },
    };
    for (const auto& c : cases) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.Xml)) << c.Xml;
        try {
            ReadIntegerNode(doc.child("v"), "Build", 99);
            ADD_FAILURE() << "no error for " << c.Xml;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.Message) << c.Xml;
        }
    }
}

} // namespace
