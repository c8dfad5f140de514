function a = polynomial (a, caller)
  ## The coefficients a of a polynomial in powers of z^-1 as a row of doubles,
  ## refused unless a(1) is nonzero.
  message = "a must be a non-empty vector of coefficients";
  a = coefficients (a, caller, message);
  if (isempty (a))
    error ("%s: %s", caller, message);
  end
  if (a(1) == 0)
    error ("%s: a must have a nonzero leading coefficient a(1)", caller);
  end
end
