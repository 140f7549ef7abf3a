; number->string of 3^2095903, a number of 1,000,000 digits.
(define n (expt 3 2095903))
(define text (number->string n))
(display (string-length text)) (display " ") (display (substring text 0 8)) (newline)
