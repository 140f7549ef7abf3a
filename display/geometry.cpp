#include "geometry.h"

#include <algorithm>
#include <utility>

namespace kelmidsp {

namespace {

void Normalise(Rect& r) {
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
}

}  // namespace

bool Rect::Intersect(Rect a, Rect b) {
    Normalise(a);
    Normalise(b);
    if (a.right <= b.left || a.bottom <= b.top || b.right <= a.left || b.bottom <= a.top) {
        *this = Rect();
        return false;
    }
    *this = Rect(std::max(a.left, b.left), std::max(a.top, b.top),
                 std::min(a.right, b.right), std::min(a.bottom, b.bottom));
    return true;
}

}  // namespace kelmidsp
