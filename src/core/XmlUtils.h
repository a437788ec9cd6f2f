#pragma once

// Small helpers for reading XML documents with pugixml.

#include <pugixml.hpp>

// The integer value of the first child element of node named name; defaultValue when there is no
// such child or the child is empty (no text, no child elements, no attributes). Raises
// EConvertError "'%s' is not a valid integer value" for a child whose text is not an integer.
int ReadIntegerNode(pugi::xml_node node, const char* name, int defaultValue);
