-- Links between the Markdown documents point at their HTML renderings, and
-- say so where the link text is the file's name.
local function to_html(text)
  return (text:gsub('^([^/:#]+)%.md(#?)', '%1.html%2'))
end

function Link(link)
  link.target = to_html(link.target)
  link.content = pandoc.walk_inline(pandoc.Span(link.content), {
    Str = function(s) return pandoc.Str(to_html(s.text)) end,
    Code = function(c) return pandoc.Code(to_html(c.text)) end,
  }).content
  return link
end
