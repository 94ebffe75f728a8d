/*
 * Computes bounding boxes, compositions and inverses of affine transforms, returning new values
 * and leaving the operands unchanged.
 */
#include "engine/base/geometry.h"

#include <algorithm>

namespace engine {

Rect AffineTransform::applyToRect(const Rect& r) const {
    const Vec2 corners[4] = {apply({r.getMinX(), r.getMinY()}), apply({r.getMaxX(), r.getMinY()}),
                             apply({r.getMaxX(), r.getMaxY()}), apply({r.getMinX(), r.getMaxY()})};
    // Any corner can become the extreme one under rotation or mirroring, so all four are compared;
    // the resulting width and height stay non-negative even when a scale is negative.
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

AffineTransform AffineTransform::then(const AffineTransform& o) const {
    AffineTransform r;
    r.a = o.a * a + o.c * b;
    r.b = o.b * a + o.d * b;
    r.c = o.a * c + o.c * d;
    r.d = o.b * c + o.d * d;
    // This offset passes through the outer transform too, so order matters: moving by 3 then
    // doubling gives tx 6, doubling then moving gives 3.
    r.tx = o.a * tx + o.c * ty + o.tx;
    r.ty = o.b * tx + o.d * ty + o.ty;
    return r;
}

AffineTransform AffineTransform::inverse() const {
    const float det = a * d - b * c;
    if (det == 0.0f) {
        // A node scaled to zero has no inverse: map everything to the origin instead of
        // producing infinities.
        return {0, 0, 0, 0, 0, 0};
    }
    const float k = 1.0f / det;
    AffineTransform r;
    r.a = d * k;
    r.b = -b * k;
    r.c = -c * k;
    r.d = a * k;
    // Undoes the offset in the inverse's own axes: scale 2 with tx 6 gives det 4 and tx -3, so 6
    // maps back to 0.
    r.tx = (c * ty - d * tx) * k;
    r.ty = (b * tx - a * ty) * k;
    return r;
}

}  // namespace engine
