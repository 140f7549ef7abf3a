-- The twin of pause.scm: the same live data (a list of two-slot tables),
-- one small table per step kept in a ring of 64, each step timed; with
-- CHURN=1 one array of small tables, each step replacing one of them.
local clock = os.clock
local liveMb = tonumber(os.getenv("LIVE_MB") or "10")
local steps = tonumber(os.getenv("STEPS") or "300000")
local count = liveMb * 1048576 // 48
local churn = os.getenv("CHURN") == "1"
local live = nil
if churn then
  live = {}
  for i = 1, count do live[i] = {i, i} end
else
  for i = 0, count - 1 do live = {{i, i}, live} end
end
local ring = {}
local buckets = {}
for us = 0, 100000 do buckets[us] = 0 end
local start = clock()
local longest, last = 0, start
for i = 0, steps - 1 do
  if churn then
    live[(i * 7919) % count + 1] = {i, i, i}
  else
    ring[i % 64] = {i, i, i}
  end
  local now = clock()
  local gap = math.floor((now - last) * 1e6 + 0.5)
  last = now
  local b = gap > 100000 and 100000 or gap
  buckets[b] = buckets[b] + 1
  if gap > longest then longest = gap end
end
local seen, p99 = 0, 0
for us = 0, 100000 do
  seen = seen + buckets[us]
  if seen * 100 >= steps * 99 then p99 = us break end
end
local n, l = 0, live
if churn then n = #live else while l do n = n + 1 l = l[2] end end
print(longest .. " " .. p99 .. " " .. math.floor((last - start) * 1e6) .. " " .. n)
