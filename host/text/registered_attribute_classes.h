// Plug-ins' text attribute classes in the host's registry of text attribute classes (539).
#pragma once

#include "host/core/ids.h"

// A plug-in's attribute class, listed by the registry after the host's own classes. The class
// stays the plug-in's: it gets no row of attribute_registry.h and so no place in the default
// styles. A plug-in adds its classes when it loads and removes them when it unloads.
void AddRegisteredTextAttributeClass(ClassID cls);
void RemoveRegisteredTextAttributeClass(ClassID cls);
