-- A text of 300 000 characters made of pseudo-random words; its words are
-- counted, their letters upcased, and the longest one and the "the"s found:
-- the twin of wordcount.scm. Lua's strings cannot be changed, so the text is
-- built as an array of characters and joined once.
local alphabet = "etaoinshrdlucmfwyp"
local function make_text(n)
  local chars, x = {}, 7
  for i = 1, n do
    x = (x * 20077 + (x * 16838) % 32768 * 65536 + 12345) % 2147483648
    local r = math.floor(x / 65536) % 24
    if r < #alphabet then chars[i] = alphabet:sub(r + 1, r + 1)
    elseif r == 23 then chars[i] = "\n"
    else chars[i] = " " end
  end
  return table.concat(chars)
end
local function alphabetic(text, i) return text:find("^%a", i) ~= nil end
local function count_words(text)
  local n = #text
  local i, words, longest, the, upper = 1, 0, 0, 0, 0
  while i <= n do
    if alphabetic(text, i) then
      local j = i
      while j <= n and alphabetic(text, j) do j = j + 1 end
      local word = text:sub(i, j - 1)
      words = words + 1
      longest = math.max(longest, j - i)
      if word == "the" then the = the + 1 end
      if word:sub(1, 1):upper() == "E" then upper = upper + 1 end
      i = j
    else
      i = i + 1
    end
  end
  return words, longest, the, upper
end
local words, longest, the, upper = count_words(make_text(300000))
io.write(words, " ", longest, " ", the, " ", upper, "\n")
