#pragma once

// The circuit-model library's names for the core types: the very same implementation under
// the namespace PyraneLib, so text and values pass between the two without conversion.

#include "core/Array.h"
#include "core/CharPointer.h"
#include "core/HeapBlock.h"
#include "core/PointersArray.h"
#include "core/ReferenceCountedObject.h"
#include "core/String.h"
#include "core/Uncopyable.h"
#include "core/Variant.h"

namespace PyraneLib
{

using Pyrane::Array;
using Pyrane::CharPointer;
using Pyrane::HeapBlock;
using Pyrane::NamedVariant;
using Pyrane::PointersArray;
using Pyrane::ReferenceCountedObject;
using Pyrane::StandardAllocator;
using Pyrane::String;
using Pyrane::Uncopyable;
using Pyrane::Variant;

} // namespace PyraneLib
