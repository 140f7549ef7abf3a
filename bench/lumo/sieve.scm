; The primes below 1 000 000 by the sieve of Eratosthenes on a vector.
(define (count-primes n)
  (let ((composite (make-vector n #f)))
    (let outer ((i 2) (count 0))
      (if (>= i n)
          count
          (if (vector-ref composite i)
              (outer (+ i 1) count)
              (begin
                (let mark ((j (* i i)))
                  (if (< j n) (begin (vector-set! composite j #t) (mark (+ j i)))))
                (outer (+ i 1) (+ count 1))))))))
(display (count-primes 1000000)) (newline)
