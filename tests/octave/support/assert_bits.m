function assert_bits (actual, expected, label)
  % Checks that actual is expected bit for bit: class, size, complexity and
  % every stored bit of both planes (so -0 differs from 0, NaN payloads count).
  if (nargin < 3)
    label = "value";
  end
  if (! strcmp (class (actual), class (expected)))
    error ("%s: class %s, expected %s", label, class (actual), class (expected));
  end
  if (! isequal (size (actual), size (expected)))
    error ("%s: size %s, expected %s", label, mat2str (size (actual)), mat2str (size (expected)));
  end
  if (iscomplex (actual) != iscomplex (expected))
    error ("%s: complex is %d, expected %d", label, iscomplex (actual), iscomplex (expected));
  end
  compare_plane (real (actual), real (expected), [label " (real part)"]);
  if (iscomplex (expected))
    compare_plane (imag (actual), imag (expected), [label " (imaginary part)"]);
  end
end

function compare_plane (actual, expected, label)
  a = cellstr (num2hex (actual(:)));
  e = cellstr (num2hex (expected(:)));
  differ = find (! strcmp (a, e));
  if (! isempty (differ))
    i = differ(1);
    error ("%s: %d of %d values differ; first at element %d: %s (%.17g), expected %s (%.17g)",
           label, numel (differ), numel (e), i, a{i}, actual(i), e{i}, expected(i));
  end
end
