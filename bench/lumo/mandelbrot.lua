-- The points of a 120 x 80 grid over the Mandelbrot set that stay bounded for
-- 100 iterations, in floating point: the twin of mandelbrot.scm (whose x/width
-- is an exact fraction before it meets 3.0; here it is a double at once).
local function escapes(cr, ci, limit)
  local zr, zi = 0.0, 0.0
  for _ = 1, limit do
    if zr * zr + zi * zi > 4.0 then return true end
    zr, zi = zr * zr - zi * zi + cr, 2.0 * zr * zi + ci
  end
  return false
end
local function count_inside(width, height, limit)
  local count = 0
  for y = 0, height - 1 do
    for x = 0, width - 1 do
      local cr, ci = 3.0 * (x / width) - 2.0, 2.0 * (y / height) - 1.0
      if not escapes(cr, ci, limit) then count = count + 1 end
    end
  end
  return count
end
print(count_inside(120, 80, 100))
