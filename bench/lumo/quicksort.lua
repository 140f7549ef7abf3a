-- Quicksort in place on an array of 100 000 pseudo-random integers; checks the
-- order and prints a checksum: the twin of quicksort.scm. The generator's
-- product is split in two so that it stays exact in LuaJIT's doubles too.
local function next_random(x)
  return (x * 20077 + (x * 16838) % 32768 * 65536 + 12345) % 2147483648
end
local function make_random_vector(n)
  local v, x = {}, 12345
  for i = 0, n - 1 do
    x = next_random(x)
    v[i] = math.floor(x / 65536)
  end
  return v
end
local function quicksort(v, lo, hi)
  if lo < hi then
    local pivot = v[math.floor((lo + hi) / 2)]
    local i, j = lo, hi
    while true do
      while v[i] < pivot do i = i + 1 end
      while v[j] > pivot do j = j - 1 end
      if i <= j then
        v[i], v[j] = v[j], v[i]
        i, j = i + 1, j - 1
      else
        quicksort(v, lo, j)
        quicksort(v, i, hi)
        return
      end
    end
  end
end
local n = 100000
local v = make_random_vector(n)
quicksort(v, 0, n - 1)
local sorted = true
for i = 1, n - 1 do if v[i - 1] > v[i] then sorted = false break end end
local s = 0
for i = 0, n - 1 do s = (s * 31 + v[i]) % 1000000007 end
io.write(sorted and "#t" or "#f", " ", string.format("%d", s), "\n")
