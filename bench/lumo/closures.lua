-- A million closures, each made and called once: the twin of closures.scm.
local function make_adder(n) return function(x) return x + n end end
local function loop(i, acc)
  if i == 1000000 then return acc end
  return loop(i + 1, make_adder(i)(acc))
end
print(string.format("%d", loop(0, 0)))
