function post_install (desc)
  % Octave shows a MEX file's help only from a same-named .m file in the MEX
  % file's own folder, and pkg installs .m files into another one: move each
  % help-and-test stub beside its MEX file, and the data its tests read with
  % it. Moved, not copied: a stub found first on the path would shadow the
  % MEX file with an empty script.
  archdir = fullfile (desc.archprefix, [__octave_config_info__("canonical_host_type"), ...
                                        "-", __octave_config_info__("api_version")]);
  stubs = dir ("stubs");
  stubs = stubs(! [stubs.isdir]);
  for i = 1:numel (stubs)
    [ok, msg] = copyfile (fullfile ("stubs", stubs(i).name), archdir);
    if (! ok)
      error ("post_install: cannot copy %s to %s: %s", stubs(i).name, archdir, msg);
    end
  end
end
