function help_check (source_root, modules, functions)
  ## help NAME after addpath: the stub beside each MEX file gives the module's
  ## help text, opening with its one-line summary, which is also what lookfor
  ## finds and shows; the usage line follows. The Octave-language functions'
  ## help opens the same way.
  for i = 1:numel (modules)
    name = modules{i};
    lines = strsplit (fileread (fullfile (source_root, name, "help.txt")), "\n");
    summary = strtrim (lines{1});
    assert (numel (regexp (which (name), '[.]mex$')) == 1, which (name));
    check_help (name, summary);
  end
  for i = 1:numel (functions)
    name = functions{i};
    check_help (name, strtrim (get_first_help_sentence (name, 200)));
  end
end

function check_help (name, summary)
  assert (strncmp (summary, [name "  "], numel (name) + 2) && summary(end) == ".", summary);
  text = evalc (["help " name]);
  assert (isempty (strfind (text, "not documented")), text);
  assert (! isempty (regexp (text, ["\n *" regexptranslate("escape", summary) " *\n *\n *usage: "], "once")), text);
  assert (strtrim (get_first_help_sentence (name, numel (summary) + 10)), summary);
  ## A word of the summary, looked for across the path, finds the function.
  words = regexp (summary(numel (name) + 3:end), '[A-Za-z]{5,}', "match");
  [found, sentences] = lookfor (words{1});
  assert (any (strcmp (found, name)), sprintf ("lookfor %s does not find %s", words{1}, name));
  assert (strtrim (sentences{strcmp (found, name)}), summary);
end
