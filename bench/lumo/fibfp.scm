; (fib 25) in floating point.
(define (fibfp n) (if (< n 2.0) n (+ (fibfp (- n 1.0)) (fibfp (- n 2.0)))))
(display (inexact->exact (fibfp 25.0))) (newline)
