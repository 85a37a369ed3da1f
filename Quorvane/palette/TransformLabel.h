#pragma once

#include "design/Symbol.h"

#include <QString>

class ClipTransform;

// What a palette row shows of a transform.
namespace TransformLabel {

// The translation of "transform.<id>" (context "Transforms"), else the table's title.
QString localizedTransformTitle(const ClipTransform &transform);
// The symbol of the transform's group: the id up to its first dot.
Symbol transformSymbol(const ClipTransform &transform);

} // namespace TransformLabel
