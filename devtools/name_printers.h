#pragma once
// Tracing aids: the host's symbolic names for values it hands to plug-ins, printed on the
// debugger output (OutputDebugStringA, one call per piece of text). No export calls them.

#include <cstdint>

#include "host/scene.h"

// Sends "SuperClassID : " and the name of object's super class ID and a line feed; for a
// modifier (OSM_CLASS_ID) "OSM_CLASS_ID : ", the host's name of the modifier and a line feed;
// for an ID without a name "Unknown : 0x%08X \n". object is borrowed, non-null.
void PrintSuperClassId(Animatable* object);

// Sends "ClassID : " and, for every name whose class ID equals object's, in table order, the
// name and a line feed; for an ID without a name "Unknown : (0x%08X,0x%08X) \n" and then "\n".
// object is borrowed, non-null.
void PrintClassId(Animatable* object);

// Sends "Reference Message : " and the message's name and a line feed. For REFMSG_CHANGE (0x50)
// "REFMSG_CHANGE : " and then the name of partId and a line feed when partId is exactly one
// named part. A message, or a part, without a name ends the printout without a line feed.
void PrintRefMessage(uint32_t partId, uint32_t message);
