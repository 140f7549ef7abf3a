-- The primes below 1 000 000 by the sieve of Eratosthenes on an array: the
-- twin of sieve.scm.
local function count_primes(n)
  local composite = {}
  for i = 0, n - 1 do composite[i] = false end
  local count = 0
  for i = 2, n - 1 do
    if not composite[i] then
      for j = i * i, n - 1, i do composite[j] = true end
      count = count + 1
    end
  end
  return count
end
print(count_primes(1000000))
