function c = coefficients (c, caller, message)
  ## The numeric vector c (any orientation, [] too) as a full row of doubles;
  ## anything else is the error "CALLER: MESSAGE".
  if (! (isnumeric (c) || islogical (c)) || ndims (c) > 2 || ! (isvector (c) || isempty (c)))
    error ("%s: %s", caller, message);
  end
  c = reshape (full (double (c)), 1, []);
end
