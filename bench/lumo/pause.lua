-- Collection pauses, the twin of pause.scm: live data of live_mb megabytes
-- (as collectgarbage("count") reports them) in small objects (three-element
-- tables, in rows of 1024 so that no one object is large), then steady
-- allocation, one small table per step, each replacing one of the live ones
-- at a pseudo-random place. The time between two steps (os.clock, processor
-- time) is taken at each; prints the longest and the 99th percentile, in
-- microseconds. The harness puts live_mb = N first.
local row = 1024
local live, rows = {}, 0
while collectgarbage("count") < live_mb * 1024 do
  local v = {}
  for i = 1, row do v[i] = {rows, i, i} end
  rows = rows + 1
  live[rows] = v
end
local count = rows * row
-- Enough steps to allocate twice what is live, so that every size collects.
local steps, limit = math.max(300000, math.floor(live_mb * 1048576 / 16)), 100000
local histogram = {}
for us = 0, limit do histogram[us] = 0 end
local x, previous, longest = 12345, os.clock(), 0
for i = 1, steps do
  x = (x * 20077 + (x * 16838) % 32768 * 65536 + 12345) % 2147483648
  local slot = math.floor(x / 65536) % count
  live[math.floor(slot / row) + 1][slot % row + 1] = {i, x, slot}
  local now = os.clock()
  local gap = math.floor((now - previous) * 1e6 + 0.5)
  local bucket = math.min(gap, limit)
  histogram[bucket] = histogram[bucket] + 1
  if gap > longest then longest = gap end
  previous = now
end
local wanted, seen, p99 = steps * 0.99, 0, limit
for us = 0, limit do
  seen = seen + histogram[us]
  if seen >= wanted then p99 = us break end
end
io.write(longest, " ", p99, "\n")
