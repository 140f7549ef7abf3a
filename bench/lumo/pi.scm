; The first 1000 digits of pi by Gibbons' unbounded spigot, in exact
; integers that grow to thousands of digits; the sum of the digits and the last one.
(define (pi-digits count)
  (let loop ((q 1) (r 0) (t 1) (k 1) (n 3) (l 3) (i 0) (sum 0) (last 0))
    (cond ((= i count) (list sum last))
          ((< (- (+ (* 4 q) r) t) (* n t))
           (loop (* 10 q) (* 10 (- r (* n t))) t k
                 (- (quotient (* 10 (+ (* 3 q) r)) t) (* 10 n)) l (+ i 1) (+ sum n) n))
          (else
           (loop (* q k) (* (+ (* 2 q) r) l) (* t l) (+ k 1)
                 (quotient (+ (* q (+ (* 7 k) 2)) (* r l)) (* t l)) (+ l 2) i sum last)))))
(define result (pi-digits 1000))
(display (car result)) (display " ") (display (cadr result)) (newline)
