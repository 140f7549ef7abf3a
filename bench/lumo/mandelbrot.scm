; The points of a 120 x 80 grid over the Mandelbrot set that stay bounded
; for 100 iterations, in floating point.
(define (escapes? cr ci limit)
  (let loop ((zr 0.0) (zi 0.0) (i 0))
    (cond ((= i limit) #f)
          ((> (+ (* zr zr) (* zi zi)) 4.0) #t)
          (else (loop (+ (- (* zr zr) (* zi zi)) cr) (+ (* 2.0 zr zi) ci) (+ i 1))))))
(define (count-inside width height limit)
  (let rows ((y 0) (count 0))
    (if (= y height)
        count
        (let columns ((x 0) (count count))
          (if (= x width)
              (rows (+ y 1) count)
              (let ((cr (- (* 3.0 (/ x width)) 2.0)) (ci (- (* 2.0 (/ y height)) 1.0)))
                (columns (+ x 1) (if (escapes? cr ci limit) count (+ count 1)))))))))
(display (count-inside 120 80 100)) (newline)
