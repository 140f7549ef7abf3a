-- The solutions of the eight queens problem, counted 20 times over: the twin
-- of nqueens.scm, its lists made of two-element tables {head, tail}.
local function queens(board_size)
  local function ok(row, dist, placed)
    while placed do
      local p = placed[1]
      if p == row + dist or p == row - dist or p == row then return false end
      dist, placed = dist + 1, placed[2]
    end
    return true
  end
  local function remove(x, l)
    if l == nil then return nil end
    if l[1] == x then return l[2] end
    return {l[1], remove(x, l[2])}
  end
  local function try(rows_left, placed)
    if rows_left == nil then return 1 end
    local count = 0
    local candidates = rows_left
    while candidates do
      local row = candidates[1]
      if ok(row, 1, placed) then count = count + try(remove(row, rows_left), {row, placed}) end
      candidates = candidates[2]
    end
    return count
  end
  local l = nil
  for i = board_size, 1, -1 do l = {i, l} end
  return try(l, nil)
end
local function rep(n)
  if n == 1 then return queens(8) end
  queens(8)
  return rep(n - 1)
end
print(rep(20))
