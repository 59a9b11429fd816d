BrisvaneDB = {
  string.format("%5.2f|%-5d|%05i|%x|%X|%o|%e|%g|%c|%%", 3.14159, 42, -7, 255, 255, 8, 12345.678, 0.0001, 65),
  string.format("%q", "a\nb\"c\0d\r\\"),
  string.format("%s and %10.3s|%-8s|", "text", "truncated", 12),
  string.format("%d %.0f %.14g", 2^53, 1e300, 0.1),
  ("x"):rep(3) .. ("%d"):format(7) .. ("abc"):upper():lower():len(),
}
