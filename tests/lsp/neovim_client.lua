-- Drives Neovim's built-in LSP client against `velto lsp`: opens a document, waits for the
-- diagnostics, applies the first suggestion for one word as a code action, writes the file,
-- waits for the diagnostics of the edited text, then adds another word to the dictionary with
-- a command. Every wait is bounded. What it saw goes to $VELTO_RESULT, one line each; Neovim
-- exits 0 when everything happened, 1 otherwise.

-- A missing variable ends Neovim at once with status 2 (an error here would leave it waiting).
local function variable(name)
  local value = os.getenv(name)
  if not value then
    io.stderr:write('neovim_client.lua: $' .. name .. ' is not set\n')
    vim.cmd('cquit! 2')
  end
  return value
end
local program = variable('VELTO_PROGRAM')
local document = variable('VELTO_DOCUMENT')
local result_file = variable('VELTO_RESULT')
local word = variable('VELTO_WORD')
local new_word = variable('VELTO_NEW_WORD')
local encoding = os.getenv('VELTO_ENCODING') or 'utf-16'
local LIMIT = 60000 -- milliseconds; generous for sanitizer builds
local STEP = 20

local lines = {}
local function note(line)
  table.insert(lines, line)
end

local function finish(status)
  local f = assert(io.open(result_file, 'w'))
  f:write(table.concat(lines, '\n') .. '\n')
  f:close()
  vim.cmd(status == 0 and 'qall!' or 'cquit! 1')
end

local function check(ok, what)
  if not ok then
    note('FAIL ' .. what)
    finish(1)
    error(what)
  end
  return ok
end

local function sorted_diagnostics(buf)
  local list = vim.diagnostic.get(buf)
  table.sort(list, function(a, b)
    return a.lnum < b.lnum or (a.lnum == b.lnum and a.col < b.col)
  end)
  return list
end

local function note_diagnostics(label, list)
  for _, d in ipairs(list) do
    note(string.format('%s %d:%d-%d:%d %s %s', label, d.lnum, d.col, d.end_lnum, d.end_col,
      d.code or '-', d.message))
  end
end

local ok, err = pcall(function()
  vim.cmd('filetype on')
  vim.cmd('edit ' .. vim.fn.fnameescape(document))
  local buf = vim.api.nvim_get_current_buf()
  note('filetype ' .. vim.bo[buf].filetype)

  local capabilities = vim.lsp.protocol.make_client_capabilities()
  if encoding == 'utf-8' then
    -- Neovim 0.7 does not offer UTF-8 by itself; this is what newer clients send.
    capabilities.general = { positionEncodings = { 'utf-8' } }
  end
  local client_id = check(vim.lsp.start_client({
    name = 'velto',
    cmd = { program, 'lsp' },
    capabilities = capabilities,
    offset_encoding = encoding,
    root_dir = vim.fn.fnamemodify(document, ':h'),
    init_options = { velto = { debounce = 0 } },
  }), 'start the client')
  check(vim.lsp.buf_attach_client(buf, client_id), 'attach the buffer')
  check(vim.wait(LIMIT, function() return #vim.diagnostic.get(buf) > 0 end, STEP),
    'diagnostics of the document')
  local client = vim.lsp.get_client_by_id(client_id)
  note('encoding ' .. client.offset_encoding .. ' ' ..
    tostring(client.server_capabilities.positionEncoding))

  local before = sorted_diagnostics(buf)
  note_diagnostics('diagnostic', before)

  -- The code actions at a word, as the built-in client asks for them; the first that `wanted`
  -- accepts (Neovim 0.7 offers them in a selection menu, which a script cannot answer).
  local function action_at(list, at, wanted)
    local target
    for _, d in ipairs(list) do
      local text = vim.api.nvim_buf_get_lines(buf, d.lnum, d.lnum + 1, true)[1]
      if d.lnum == d.end_lnum and text:sub(d.col + 1, d.end_col) == at then
        target = d
      end
    end
    check(target, 'a diagnostic at ' .. at)
    vim.api.nvim_win_set_cursor(0, { target.lnum + 1, target.col })
    local params = vim.lsp.util.make_range_params(0, client.offset_encoding)
    params.context = { diagnostics = vim.lsp.diagnostic.get_line_diagnostics(buf) }
    local responses = check(vim.lsp.buf_request_sync(buf, 'textDocument/codeAction', params, LIMIT),
      'code actions')
    for _, response in pairs(responses) do
      for _, a in ipairs(response.result or {}) do
        if wanted(a) then
          return a
        end
      end
    end
    check(false, 'the code action at ' .. at)
  end

  local action = action_at(before, word, function(a) return a.edit ~= nil end)
  note('action ' .. action.title)
  vim.lsp.util.apply_workspace_edit(action.edit, client.offset_encoding)
  vim.cmd('write')

  check(vim.wait(LIMIT, function() return #vim.diagnostic.get(buf) == #before - 1 end, STEP),
    'diagnostics of the edited document')
  local after = sorted_diagnostics(buf)
  note_diagnostics('after', after)

  -- A command: the word goes to the personal word list and its finding away.
  local add = action_at(after, new_word, function(a)
    return a.command and a.command.command == 'velto.addWord'
  end)
  note('command ' .. add.title)
  vim.lsp.buf.execute_command(add.command)
  check(vim.wait(LIMIT, function() return #vim.diagnostic.get(buf) == #after - 1 end, STEP),
    'diagnostics without the added word')
  note_diagnostics('added', sorted_diagnostics(buf))

  vim.lsp.stop_client(client_id)
  check(vim.wait(LIMIT, function() return client.is_stopped() end, STEP), 'the server stops')
end)
if not ok then
  note('FAIL ' .. tostring(err))
  finish(1)
else
  finish(0)
end
