#include "core/XmlUtils.h"

#include "core/Convert.h"

#include <QString>
#include <cstring>

int ReadIntegerNode(pugi::xml_node node, const char* name, int defaultValue)
{
    pugi::xml_node child;
    for (pugi::xml_node candidate = node.first_child(); candidate; candidate = candidate.next_sibling()) {
        // Only elements count: a processing instruction may carry the same name.
        if (candidate.type() == pugi::node_element && std::strcmp(candidate.name(), name) == 0) {
            child = candidate;
            break;
        }
    }
    if (!child)
        return defaultValue;
    // An empty element (<Build/> or <Build></Build>) reads as missing. Text around the number is
    // layout, not part of the value.
    if (!child.first_child() && !child.first_attribute())
        return defaultValue;
    return StrToInt(QString::fromUtf8(child.text().get()).trimmed());
}
