// Reading the canvas's pictures: the bounding box of what is not black (the
// demo's tortoise on its black field), or of what differs from a reference
// picture (Orchard's field).
'use strict';

// {x, y, width, height, count} of the pixels inside the rectangle (all of the
// picture by default) whose index into the RGBA bytes passes `chosen`; null
// when none does.
function boundsOf(picture, area, chosen) {
  const {x: ax = 0, y: ay = 0, width: aw = picture.width, height: ah = picture.height} = area;
  let left = Infinity, top = Infinity, right = -1, bottom = -1, count = 0;
  for (let y = ay; y < ay + ah; y++) {
    for (let x = ax; x < ax + aw; x++) {
      if (!chosen((y * picture.width + x) * 4)) continue;
      count++;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  return count ? {x: left, y: top, width: right - left + 1, height: bottom - top + 1, count} : null;
}

// The pixels with a channel above `threshold`.
function boundsOfLit(picture, threshold = 0, area = {}) {
  const d = picture.data;
  return boundsOf(picture, area, (i) => d[i] > threshold || d[i + 1] > threshold || d[i + 2] > threshold);
}

// The pixels where two pictures of one size differ by more than `threshold` in a channel.
function boundsOfChange(a, b, area = {}, threshold = 24) {
  const differs = (i, c) => Math.abs(a.data[i + c] - b.data[i + c]) > threshold;
  return boundsOf(a, area, (i) => differs(i, 0) || differs(i, 1) || differs(i, 2));
}

function centre(box) {
  return {x: box.x + box.width / 2, y: box.y + box.height / 2};
}

// The angle between two directions, in degrees (0 to 180).
function angleBetween(dx1, dy1, dx2, dy2) {
  let t = Math.atan2(dy1, dx1) - Math.atan2(dy2, dx2);
  while (t > Math.PI) t -= 2 * Math.PI;
  while (t < -Math.PI) t += 2 * Math.PI;
  return Math.abs(t) * 180 / Math.PI;
}

module.exports = {boundsOfLit, boundsOfChange, centre, angleBetween};
